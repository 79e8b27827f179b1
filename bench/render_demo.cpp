// Draws a representative arena frame (knights, pieces, trails, names, HUD) with the
// software renderer and saves it as a PNG: `render_demo [out.png] [width height]`.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Window.h"

#if __has_include("platform/ui/UISystem.h")
#include "platform/ui/UISystem.h"
#define VL_DEMO_UI 1
#endif

using namespace vl;

namespace {

struct KnightParts {
    GameObject* root;
    Skeleton* head;
    Trail* trail;
};

KnightParts makeKnight(Scene& s, Vec2 pos, float headingDeg, Color c, const char* name, bool leader) {
    GameObject* root = s.createObject(name);
    root->localPosition = {pos.x, pos.y, 0};
    GameObject* body = s.createObject("body", root);
    body->localRotation = Quat::fromDegrees(headingDeg);

    auto* trailObj = s.createObject("trail", root);
    auto* trail = trailObj->addComponent<Trail>();
    trail->startColor = c.withAlpha(0.55f);
    trail->endColor = c.withAlpha(0.0f);
    trail->width = 0.9f;
    trail->emitting = true;
    trail->setSortingLayer("Effects");
    trail->sortingOrder = -10;

    auto* shadow = s.createObject("shadow", root)->addComponent<Skeleton>();
    shadow->isShadow = true;
    shadow->setSortingLayer("Knights");
    shadow->sortingOrder = -5;
    shadow->gameObject()->localPosition = {0.08f, -0.25f, 0};

    GameObject* hand = s.createObject("hand", body);
    hand->localPosition = {-0.35f, -0.62f, 0};
    auto* lance = hand->addComponent<Sprite>();
    lance->shape = Shape::Lance;
    lance->color = c;
    lance->size = {3.4f, 0.42f};
    lance->offset = {-1.45f, 0};
    lance->setSortingLayer("Knights");
    lance->sortingOrder = 1;
    auto* handSprite = s.createObject("handSprite", hand)->addComponent<Sprite>();
    handSprite->shape = Shape::Hand;
    handSprite->color = c;
    handSprite->size = {0.34f, 0.34f};
    handSprite->setSortingLayer("Knights");
    handSprite->sortingOrder = 2;

    auto* head = s.createObject("head", root)->addComponent<Skeleton>();
    head->setSortingLayer("Knights");
    head->sortingOrder = 3;
    head->findSlot("guy")->color = c;
    if (leader) head->findSlot("crown")->color = Color::white();

    auto* labelObj = s.createObject("name", root);
    labelObj->localPosition = {0, 1.25f, 0};
    auto* label = labelObj->addComponent<TextLabel>();
    label->text = name;
    label->height = 0.5f;
    label->setSortingLayer("PlayerName");
    return {root, head, trail};
}

} // namespace

int main(int argc, char** argv) {
    const char* out = argc > 1 ? argv[1] : "/tmp/vorlance_demo.png";
    int w = argc > 3 ? std::atoi(argv[2]) : 1280, h = argc > 3 ? std::atoi(argv[3]) : 720;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Window window({.title = "demo", .width = w, .height = h, .software = true, .hidden = true});
    if (!window.ok()) return 1;
    Scene scene;
    RenderWorld world(scene, window.renderer());
    world.setArenaBounds(-30, -20, 30, 20);
    auto* cam = scene.createObject("camera")->addComponent<Camera>();
    cam->orthographicSize = 9;
    cam->gameObject()->localPosition = {-19, 9, 0};

    const Color palette[] = {{0.95f, 0.33f, 0.33f}, {0.30f, 0.70f, 1.0f}, {0.45f, 0.85f, 0.40f},
                             {1.0f, 0.78f, 0.25f},  {0.75f, 0.45f, 0.95f}, {1.0f, 0.55f, 0.20f},
                             {0.30f, 0.90f, 0.85f}};
    const char* names[] = {"You", "Sir Bolt", "Mira", "Gawain", "Lyra", "Oskar", "Tam"};
    const Vec2 spots[] = {{-19, 9}, {-25, 13}, {-12, 13}, {-14, 5}, {-24, 4}, {-9, 9}, {-28.5f, 8}};
    const float headings[] = {200, 300, 130, 30, 250, 170, 90};
    KnightParts knights[7];
    for (int i = 0; i < 7; ++i)
        knights[i] = makeKnight(scene, spots[i], headings[i], palette[i], names[i], i == 3);

    Random rnd(7);
    for (int i = 0; i < 90; ++i) {
        auto* o = scene.createObject("piece");
        o->localPosition = {rnd.range(-32.0f, -6.0f), rnd.range(0.0f, 19.5f), 0};
        auto* sp = o->addComponent<Sprite>();
        sp->shape = Shape::Dot;
        sp->color = palette[rnd.range(0, 7)];
        float sz = rnd.range(0.22f, 0.34f);
        sp->size = {sz, sz};
        sp->setSortingLayer("Pieces");
    }

#ifdef VL_DEMO_UI
    UISystem ui(scene, world);
    buildDemoHud(scene);
#endif
    scene.load();
    // Move the knights along their headings for a second so the trails form.
    for (int f = 0; f < 50; ++f) {
        for (int i = 0; i < 7; ++i) {
            float a = (headings[i] + 180.0f + std::sin(f * 0.08f + i) * 25.0f) * DEG2RAD;
            knights[i].root->localPosition.x += std::cos(a) * 0.12f;
            knights[i].root->localPosition.y += std::sin(a) * 0.12f;
        }
        scene.step(1.0f / 60);
    }
    Image img = world.captureFrame();
    if (!savePng(img, out)) {
        std::fprintf(stderr, "cannot save %s\n", out);
        return 1;
    }
    std::printf("saved %s (%dx%d), drawn %d, culled %d, calls %llu\n", out, img.w, img.h, world.stats().drawn,
                world.stats().culled, static_cast<unsigned long long>(world.stats().drawCalls));
    return 0;
}
