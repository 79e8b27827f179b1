// Draws a representative arena frame (knights, pieces, trails, names, HUD) with the
// software renderer and saves it as a PNG: `render_demo [out.png] [width height]`.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Window.h"

#if __has_include("platform/ui/UISystem.h")
#include "platform/ui/UISystem.h"
#include "platform/ui/Widgets.h"
#define VL_DEMO_UI 1
#endif

using namespace vl;

namespace {

// Pointers into the scene the knight was made in; nothing here frees them, so use them only while
// that scene lives. Setting root's position moves the whole knight.
struct KnightParts {
    GameObject* root;
    Skeleton* head;
    Trail* trail;
};

// Builds a knight as a small tree: root holds the position and body, under it, the heading. Trail,
// shadow, head and name hang from root and so stay upright, while the hand and its lance hang from
// body and turn with it. Within the "Knights" layer the sorting orders run shadow -5, lance 1,
// hand 2, head 3.
KnightParts makeKnight(Scene& s, Vec2 pos, float headingDeg, Color c, const char* name, bool leader) {
    GameObject* root = s.createObject(name);
    root->setLocalPosition({pos.x, pos.y, 0});
    GameObject* body = s.createObject("body", root);
    body->setLocalRotation(Quat::fromDegrees(headingDeg));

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
    shadow->gameObject()->setLocalPosition({0.08f, -0.25f, 0});

    GameObject* hand = s.createObject("hand", body);
    hand->setLocalPosition({-0.35f, -0.62f, 0});
    auto* lance = hand->addComponent<Sprite>();
    lance->shape = Shape::Lance;
    lance->color = c;
    lance->size = {3.4f, 0.42f};
    // Shifts the lance along the hand's negative x, so at heading 0 it points towards -x. That is
    // why the code that moves knights adds 180 degrees to the heading: without it they would ride
    // backwards.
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
    // Relies on the skeleton having its "guy" and "crown" slots as soon as the component is added.
    // The crown's colour is set just for the leader; other knights keep the colour that slot
    // starts with.
    head->findSlot("guy")->color = c;
    if (leader) head->findSlot("crown")->color = Color::white();

    auto* labelObj = s.createObject("name", root);
    labelObj->setLocalPosition({0, 1.25f, 0});
    auto* label = labelObj->addComponent<TextLabel>();
    label->text = name;
    label->height = 0.5f;
    label->setSortingLayer("PlayerName");
    return {root, head, trail};
}

#ifdef VL_DEMO_UI
// The HUD parts a caller may want to change after building. The pointers stay null until
// buildDemoControls sets them, and rows is filled from the top down, so rows[5] is the player's
// name.
struct DemoHud {
    UIImage* boostBar = nullptr;
    Button* boostButton = nullptr;
    std::vector<UIText*> rows;
};

using Align = UIText::Align;

// Scoreboard, top right: ranks, colour dots, names and scores, the player's row apart.
void buildDemoBoard(const Widgets& ui, GameObject* canvasObj, DemoHud& hud) {
    const UiStyle& st = ui.style();
    GameObject* board =
        ui.element("board", canvasObj, Place::at(TOP_RIGHT, TOP_RIGHT, {-24, -24}, {300, 262}));
    ui.image(board, st.panel)->shadow = true;
    GameObject* title =
        ui.element("title", board, Place::span(TOP_LEFT, TOP_RIGHT, TOP, {0, -10}, {-36, 34}));
    ui.label(title, "LEADERBOARD", 20, true, Align::Left, st.accent);
    const char* names[6] = {"Gawain", "Sir Bolt", "Mira", "Lyra", "Oskar", "You"};
    const char* scores[6] = {"1,240", "980", "875", "610", "455", "320"};
    const Color dots[6] = {{1.0f, 0.78f, 0.25f},  {0.30f, 0.70f, 1.0f}, {0.45f, 0.85f, 0.40f},
                           {0.75f, 0.45f, 0.95f}, {1.0f, 0.55f, 0.20f}, {0.95f, 0.33f, 0.33f}};
    for (int i = 0; i < 6; ++i) {
        // Offsets go down from the board's top: 34 a row, and 10 more before the player's. Row 0
        // is at -52, row 4 at -188 and row 5 at -232; being 30 high, that one ends at 262, the
        // board's own height, so another row needs a taller board.
        float y = -52.0f - i * 34.0f - (i == 5 ? 10.0f : 0.0f);
        GameObject* row = ui.element("row", board, Place::span(TOP_LEFT, TOP_RIGHT, TOP, {0, y}, {-24, 30}));
        if (i == 5)
            ui.image(row, st.playerRow, UIImage::Style::RoundedRect, st.rowRadius)->raycastTarget = false;
        GameObject* rank = ui.element("rank", row, Place::span(BOTTOM_LEFT, TOP_LEFT, LEFT, {8, 0}, {30, 0}));
        ui.label(rank, i == 5 ? "12" : std::to_string(i + 1), 18, true, Align::Left, st.muted);
        GameObject* dot = ui.element("dot", row, Place::at(LEFT, CENTRE, {48, 0}, {14, 14}));
        ui.image(dot, dots[i], UIImage::Style::Circle)->raycastTarget = false;
        GameObject* nm =
            ui.element("name", row, Place::span(BOTTOM_LEFT, TOP_RIGHT, LEFT, {62, 0}, {-140, 0}));
        hud.rows.push_back(ui.label(nm, names[i], 19, i == 5, Align::Left));
        GameObject* sc =
            ui.element("score", row, Place::span(BOTTOM_RIGHT, TOP_RIGHT, RIGHT, {-8, 0}, {90, 0}));
        ui.label(sc, scores[i], 19, true, Align::Right, i == 0 ? st.accent : st.text);
    }
}

// Counters top left and the match clock top centre.
void buildDemoCounters(const Widgets& ui, GameObject* canvasObj) {
    const UiStyle& st = ui.style();
    const char* labels[2] = {"SCORE", "KILLS"};
    const char* values[2] = {"320", "3"};
    for (int i = 0; i < 2; ++i) {
        GameObject* pill = ui.element(
            "counter", canvasObj, Place::at(TOP_LEFT, TOP_LEFT, {st.margin.x + i * 184.0f, -24}, {170, 64}));
        ui.image(pill, st.panel)->shadow = true;
        GameObject* l = ui.element("label", pill, Place::span(LEFT, TOP_RIGHT, CENTRE, {0, -2}, {-28, 0}));
        ui.label(l, labels[i], 15, true, Align::Left, st.muted);
        GameObject* v = ui.element("value", pill, Place::span({0, 0}, {1, 0.62f}, CENTRE, {0, 4}, {-28, 0}));
        ui.label(v, values[i], 28, true, Align::Left);
    }
    GameObject* clock = ui.element("clock", canvasObj, Place::at(TOP, TOP, {0, -24}, {132, 48}));
    ui.image(clock, st.panel, UIImage::Style::Pill)->shadow = true;
    ui.label(clock, "02:15", 26, true, Align::Center);
}

// Boost bar and button bottom right, the joystick bottom left.
void buildDemoControls(const Widgets& ui, GameObject* canvasObj, DemoHud& hud) {
    const UiStyle& st = ui.style();
    GameObject* bar =
        ui.element("boostBarBack", canvasObj, Place::at(BOTTOM_RIGHT, BOTTOM_RIGHT, {-200, 72}, {240, 22}));
    ui.image(bar, Color{0.05f, 0.07f, 0.11f, 0.8f}, UIImage::Style::Pill);
    // Stretched over the back but 6 smaller each way, 234 by 16 inside 240 by 22, which leaves an
    // edge of 3 all round.
    GameObject* fill = ui.element("fill", bar, Place::span({0, 0}, {1, 1}, CENTRE, {0, 0}, {-6, -6}));
    hud.boostBar = ui.image(fill, st.accent, UIImage::Style::Pill);
    hud.boostBar->fillAmount = 0.65f;
    GameObject* bt =
        ui.element("boostButton", canvasObj, Place::at(BOTTOM_RIGHT, BOTTOM_RIGHT, {-40, 40}, {136, 136}));
    ui.image(bt, Color{0.93f, 0.36f, 0.24f, 0.95f}, UIImage::Style::Circle)->shadow = true;
    // Button and BoostButtonControl sit on the same object as the round image. The ring and icon
    // laid over it switch raycastTarget off, so that they do not take the press meant for the
    // button.
    hud.boostButton = bt->addComponent<Button>();
    bt->addComponent<BoostButtonControl>();
    GameObject* ring = ui.element("ring", bt, Place::span({0, 0}, {1, 1}, CENTRE, {0, 0}, {-10, -10}));
    ui.image(ring, Color{1, 1, 1, 0.35f}, UIImage::Style::Ring)->raycastTarget = false;
    GameObject* icon = ui.element("icon", bt, Place::at(CENTRE, CENTRE, {0, 12}, {48, 48}));
    auto* ic = ui.image(icon, Color::white(), UIImage::Style::Icon);
    ic->icon = Shape::Arrow;
    ic->raycastTarget = false;
    GameObject* btText =
        ui.element("label", bt, Place::span(BOTTOM_LEFT, BOTTOM_RIGHT, BOTTOM, {0, 26}, {0, 26}));
    ui.label(btText, "BOOST", 18, true, Align::Center);

    // The joystick's rect is the left half of the canvas at full height, much larger than what is
    // drawn. Base and stick both hang from it at (150, 150) from the bottom left corner, so the
    // stick starts in the middle of the base and can move without taking the base along.
    GameObject* joy =
        ui.element("joystick", canvasObj, Place::span({0, 0}, {0.5f, 1}, CENTRE, {0, 0}, {0, 0}));
    joy->addComponent<Joystick>();
    GameObject* base = ui.element("base", joy, Place::at(BOTTOM_LEFT, CENTRE, {150, 150}, {200, 200}));
    ui.image(base, Color{0.05f, 0.07f, 0.11f, 0.45f}, UIImage::Style::Circle)->raycastTarget = false;
    GameObject* baseRing = ui.element("ring", base, Place::span({0, 0}, {1, 1}, CENTRE, {0, 0}, {0, 0}));
    ui.image(baseRing, Color{1, 1, 1, 0.22f}, UIImage::Style::Ring)->raycastTarget = false;
    GameObject* stick = ui.element("stick", joy, Place::at(BOTTOM_LEFT, CENTRE, {150, 150}, {84, 84}));
    ui.image(stick, Color{0.92f, 0.94f, 1.0f, 0.9f}, UIImage::Style::Circle)->shadow = true;
}

// The in-match HUD in the game's style: scoreboard, counters, boost bar and button, joystick.
DemoHud buildDemoHud(Scene& s) {
    // Static, so the style is built once and lives until the program ends, longer than a HUD built
    // from it.
    static const UiStyle style;
    const Widgets ui(s, style);
    DemoHud hud;
    GameObject* canvasObj = s.createObject("HUD");
    canvasObj->addComponent<Canvas>();
    s.createObject("EventSystem")->addComponent<EventSystem>();
    buildDemoBoard(ui, canvasObj, hud);
    buildDemoCounters(ui, canvasObj);
    buildDemoControls(ui, canvasObj, hud);
    return hud;
}
#endif

// An arena of `knights` knights (the first leads) and `pieces` pieces around the camera.
struct Arena {
    // knights[i] and headings[i] belong together; moveKnights indexes both by the number of
    // knights, so they must be filled in step.
    std::vector<KnightParts> knights;
    std::vector<float> headings;
};

const Color PALETTE[] = {{0.95f, 0.33f, 0.33f}, {0.30f, 0.70f, 1.0f},  {0.45f, 0.85f, 0.40f},
                         {1.0f, 0.78f, 0.25f},  {0.75f, 0.45f, 0.95f}, {1.0f, 0.55f, 0.20f},
                         {0.30f, 0.90f, 0.85f}};

// The same seed and arguments give the same arena, because the random values are drawn in a fixed
// order: x, y and heading per knight, then x, y, colour and size per piece. An added draw shifts
// those that come after it. Index 0 is named "You" and index 1 wears the crown.
[[maybe_unused]] Arena buildArena(Scene& scene, int knights, int pieces, Vec2 centre, Vec2 halfExtent,
                                  std::uint64_t seed) {
    static const char* names[] = {"Sir Bolt", "Mira", "Gawain", "Lyra", "Oskar", "Tam", "Wren", "Ivo"};
    Random rnd(seed);
    Arena a;
    for (int i = 0; i < knights; ++i) {
        Vec2 p{centre.x + rnd.range(-halfExtent.x, halfExtent.x),
               centre.y + rnd.range(-halfExtent.y, halfExtent.y)};
        float heading = rnd.range(0.0f, 360.0f);
        // The names repeat after eight: index 1 is "Mira", index 8 "Sir Bolt" and index 9 "Mira"
        // again.
        std::string name = i == 0 ? "You" : names[i % 8];
        a.knights.push_back(makeKnight(scene, p, heading, PALETTE[i % 7], name.c_str(), i == 1));
        a.headings.push_back(heading);
    }
    for (int i = 0; i < pieces; ++i) {
        auto* o = scene.createObject("piece");
        o->setLocalPosition({centre.x + rnd.range(-halfExtent.x, halfExtent.x),
                             centre.y + rnd.range(-halfExtent.y, halfExtent.y), 0});
        auto* sp = o->addComponent<Sprite>();
        sp->shape = Shape::Dot;
        // The index has to stay within 0 to 6, so this range must leave out its upper end.
        sp->color = PALETTE[rnd.range(0, 7)];
        float sz = rnd.range(0.22f, 0.34f);
        sp->size = {sz, sz};
        sp->setSortingLayer("Pieces");
    }
    return a;
}

// Moves every knight a step along its (slowly turning) heading.
[[maybe_unused]] void moveKnights(Arena& a, int frame) {
    // The swing is added to the stored heading but not written back, so a knight weaves up to 25
    // degrees either side of its course without drifting from it. A full swing takes about 79
    // frames (2 pi / 0.08), and adding i puts the knights out of step. At heading 0 and frame 0,
    // knight 0 has deg 180 and moves 0.12 towards -x.
    for (size_t i = 0; i < a.knights.size(); ++i) {
        float deg = a.headings[i] + 180.0f + std::sin(frame * 0.08f + float(i)) * 25.0f;
        Vec3 p = a.knights[i].root->localPosition();
        p.x += std::cos(deg * DEG2RAD) * 0.12f;
        p.y += std::sin(deg * DEG2RAD) * 0.12f;
        a.knights[i].root->setLocalPosition(p);
    }
}

} // namespace

#ifndef VL_DEMO_NO_MAIN
int main(int argc, char** argv) {
    const char* out = argc > 1 ? argv[1] : "/tmp/vorlance_demo.png";
    // Width and height count only as a pair: with just one of them given, argc is 3 and the
    // picture stays 1280 by 720.
    int w = argc > 3 ? std::atoi(argv[2]) : 1280, h = argc > 3 ? std::atoi(argv[3]) : 720;
    // Set before the window is opened, since SDL reads it when its video starts; a driver already
    // chosen in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Window window({.title = "demo", .width = w, .height = h, .software = true, .hidden = true});
    if (!window.ok()) {
        std::fprintf(stderr, "render_demo: %s\n", window.error().c_str());
        return 1;
    }
    Scene scene;
    // Made after the window and the scene it works on, and so destroyed before them.
    RenderWorld world(scene, window.renderer());
    world.setArenaBounds(-30, -20, 30, 20);
    // The camera sits on the first knight's spot, (-19, 9), and the other knights and the pieces
    // are placed around that point, so moving it means moving them too.
    auto* cam = scene.createObject("camera")->addComponent<Camera>();
    cam->orthographicSize = 9;
    cam->gameObject()->setLocalPosition({-19, 9, 0});

    const Color palette[] = {{0.95f, 0.33f, 0.33f}, {0.30f, 0.70f, 1.0f},  {0.45f, 0.85f, 0.40f},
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
        o->setLocalPosition({rnd.range(-32.0f, -6.0f), rnd.range(0.0f, 19.5f), 0});
        auto* sp = o->addComponent<Sprite>();
        sp->shape = Shape::Dot;
        sp->color = palette[rnd.range(0, 7)];
        float sz = rnd.range(0.22f, 0.34f);
        sp->size = {sz, sz};
        sp->setSortingLayer("Pieces");
    }

#ifdef VL_DEMO_UI
    // Declared in main's own scope so that it lives through the steps and the capture. What
    // buildDemoHud returns is dropped, as nothing below changes the HUD.
    UISystem ui(scene, world);
    buildDemoHud(scene);
#endif
    scene.load();
    // Move the knights along their headings for a second so the trails form.
    for (int f = 0; f < 50; ++f) {
        // The positions change before the scene steps, so each step works on the new ones. Fifty
        // moves of 0.12 give each knight a path 6 units long.
        for (int i = 0; i < 7; ++i) {
            float a = (headings[i] + 180.0f + std::sin(f * 0.08f + i) * 25.0f) * DEG2RAD;
            Vec3 p = knights[i].root->localPosition();
            p.x += std::cos(a) * 0.12f;
            p.y += std::sin(a) * 0.12f;
            knights[i].root->setLocalPosition(p);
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
#endif
