// A small scene drawn with the software renderer under SDL's offscreen driver,
// captured and probed where the answer is certain.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/Scene.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Window.h"
#include "platform/ui/UISystem.h"

using namespace vl;

namespace {

// The channels are plain ints, so a probe streams as numbers in a failure message and a difference
// between two channels can go below zero.
struct Rgb {
    int r, g, b;
};

class Screenshot : public ::testing::Test {
protected:
    // An orthographicSize of 5 shows 10 world units over 360 rows, hence 36 pixels a unit, and 640
    // columns then show about 17.8 units. SetUp leaves the camera where it is created, so with it
    // at the origin a probe has to stay within about 8.8 units across and 5 up or down.
    static constexpr int W = 640, H = 360; // ppu 36 with orthographicSize 5
    std::unique_ptr<Window> window;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<RenderWorld> world;
    // The latest capture. at() and px() read this copy, so a change to the scene reaches a probe
    // only after another capture.
    Image frame;

    void SetUp() override {
        window = std::make_unique<Window>(
            WindowConfig{.title = "t", .width = W, .height = H, .software = true, .hidden = true});
        ASSERT_TRUE(window->ok()) << window->error();
        scene = std::make_unique<Scene>();
        world = std::make_unique<RenderWorld>(*scene, window->renderer());
        world->showGrid = false; // a flat background makes every probe exact
        auto* cam = scene->createObject("cam")->addComponent<Camera>();
        cam->orthographicSize = 5;
    }
    void TearDown() override {
        world.reset();
        scene.reset();
        window.reset();
    }
    Sprite* sprite(Vec2 at, Shape shape, Color c, Vec2 size, const char* layer = "Default", int order = 0) {
        auto* o = scene->createObject("s");
        o->setLocalPosition({at.x, at.y, 0});
        auto* s = o->addComponent<Sprite>();
        s->shape = shape;
        s->color = c;
        s->size = size;
        s->setSortingLayer(layer);
        s->sortingOrder = order;
        return s;
    }
    void draw(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            scene->step(1.0f / 60);
        frame = world->captureFrame();
    }
    Rgb at(Vec2 world_) const { return px(world->worldToScreen(world_)); }
    Rgb px(Vec2 s) const {
        const std::uint8_t* p = frame.at(int(s.x), int(s.y));
        return {p[0], p[1], p[2]};
    }
    static bool near(Rgb a, Rgb b, int tol = 6) {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
    }
    static constexpr Rgb BACKGROUND{27, 35, 48};
};

std::ostream& operator<<(std::ostream& os, Rgb c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

} // namespace

TEST_F(Screenshot, SpritesLayersAndAlphaComposeAsExpected) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    sprite({-6, 2}, Shape::Circle, red, {2, 2});
    // Same place: the later layer wins whatever the creation order.
    sprite({-2, 2}, Shape::Box, green, {2, 2}, "Knights");
    sprite({-2, 2}, Shape::Box, blue, {2, 2}, "Pieces");
    // Same layer: the higher order wins.
    sprite({2, 2}, Shape::Box, blue, {2, 2}, "Default", 5);
    sprite({2, 2}, Shape::Box, red, {2, 2}, "Default", 1);
    // Half-transparent white over the background.
    sprite({6, 2}, Shape::Box, Color{1, 1, 1, 0.5f}, {2, 2});
    // Fully transparent: nothing.
    sprite({-6, -2}, Shape::Box, Color{1, 1, 1, 0}, {2, 2});
    // A lance is long along x and thin along y.
    sprite({2, -2}, Shape::Lance, Color{1, 0.5f, 0, 1}, {4, 0.5f});
    draw();

    Rgb c = at({-6, 2});
    EXPECT_GT(c.r, 200) << c;
    EXPECT_LT(c.g, 40) << c;
    EXPECT_LT(c.b, 40) << c;
    c = at({-6, 2.95f});
    EXPECT_LT(c.r, 200) << "the outline is darker than the fill " << c;
    EXPECT_GT(at({-2, 2}).g, 200);
    EXPECT_LT(at({-2, 2}).b, 40);
    EXPECT_GT(at({2, 2}).b, 200);
    EXPECT_LT(at({2, 2}).r, 40);
    c = at({6, 2});
    EXPECT_NEAR(c.r, (255 + 27) / 2, 10) << c;
    EXPECT_NEAR(c.b, (255 + 48) / 2, 10) << c;
    EXPECT_TRUE(near(at({-6, -2}), BACKGROUND)) << at({-6, -2});
    EXPECT_TRUE(near(at({-6, 4.5f}), BACKGROUND)) << "away from everything";
    EXPECT_GT(at({2, -2}).r, 150) << "lance body";
    EXPECT_TRUE(near(at({2, -2.6f}), BACKGROUND)) << "beside the lance " << at({2, -2.6f});
}

TEST_F(Screenshot, RotationAndScaleComeFromTheWorldTransform) {
    auto* parent = scene->createObject("p");
    parent->setLocalPosition({-4, 0, 0});
    parent->setLocalRotation(Quat::fromDegrees(90));
    parent->setLocalScale({2, 2, 1});
    Sprite* s = sprite({0, 0}, Shape::Box, Color{1, 1, 0, 1}, {2, 0.4f});
    s->gameObject()->setParent(parent);
    draw();
    // 2 x 0.4 scaled by 2 and turned upright: 0.8 wide, 4 tall.
    EXPECT_GT(at({-4, 1.6f}).r, 200);
    EXPECT_GT(at({-4, -1.6f}).g, 200);
    EXPECT_TRUE(near(at({-5.2f, 0}), BACKGROUND));
    EXPECT_TRUE(near(at({-4, 2.4f}), BACKGROUND));
}

TEST_F(Screenshot, TrailLabelAndSkeletonDraw) {
    auto* mover = scene->createObject("m");
    mover->setLocalPosition({-6, -3, 0});
    auto* t = mover->addComponent<Trail>();
    t->startColor = Color{0, 1, 1, 1};
    t->endColor = Color{0, 1, 1, 0};
    t->time = 5;
    t->width = 0.8f;
    t->emitting = true;
    auto* labelObj = scene->createObject("l");
    labelObj->setLocalPosition({4, 3, 0});
    auto* label = labelObj->addComponent<TextLabel>();
    label->text = "WWWW";
    label->height = 1.2f;
    auto* head = scene->createObject("h")->addComponent<Skeleton>();
    head->gameObject()->setLocalPosition({4, -2, 0});
    head->findSlot("guy")->color = Color{1, 0, 1, 1};
    head->findSlot("crown")->color = Color{1, 1, 1, 1};
    scene->load();
    for (int f = 0; f < 30; ++f) {
        // To x = -3.
        mover->setLocalPosition(
            {mover->localPosition().x + 0.1f, mover->localPosition().y, mover->localPosition().z});
        scene->step(1.0f / 60);
    }
    frame = world->captureFrame();
    Rgb c = at({-4.5f, -3});
    EXPECT_GT(c.g, 120) << "the ribbon is drawn along the path " << c;
    EXPECT_TRUE(near(at({-4.5f, -4}), BACKGROUND)) << "and only as wide as set";
    // Somewhere in the label's box there is near-white glyph ink and dark outline.
    int white = 0, dark = 0;
    Vec2 s = world->worldToScreen({4, 3});
    for (int y = int(s.y) - 15; y < int(s.y) + 15; ++y)
        for (int x = int(s.x) - 50; x < int(s.x) + 50; ++x) {
            Rgb p = px({float(x), float(y)});
            white += p.r > 230 && p.g > 230 && p.b > 230;
            dark += p.r < 20 && p.g < 20 && p.b < 30;
        }
    EXPECT_GT(white, 40);
    EXPECT_GT(dark, 40);
    c = at({4, -2});
    EXPECT_GT(c.r, 180) << c;
    EXPECT_GT(c.b, 180) << c;
    EXPECT_LT(c.g, 60) << c;
    c = at({4, -2 + 0.6f * 1.05f});
    EXPECT_GT(c.r, 150) << "the crown sits on the head " << c;
    EXPECT_GT(c.g, 90) << c;

    t->emitting = false;
    draw();
    EXPECT_TRUE(near(at({-4.5f, -3}), BACKGROUND)) << "a trail switched off is hidden";
}

TEST_F(Screenshot, UiFillAndButtonPressLook) {
    UISystem ui(*scene, *world);
    auto* canvas = scene->createObject("canvas");
    canvas->addComponent<Canvas>(); // 640 x 360 against 1280 x 720: scale 0.5
    auto make = [&](Vec2 pos, Color c) {
        auto* o = scene->createObject("img", canvas);
        auto* r = o->addComponent<RectLayout>();
        r->anchoredPosition = pos;
        r->sizeDelta = {400, 200};
        auto* img = o->addComponent<UIImage>();
        img->color = c;
        img->cornerRadius = 0;
        return o;
    };
    GameObject* bar = make({-300, 0}, Color::white());
    bar->getComponent<UIImage>()->fillAmount = 0.5f;
    GameObject* button = make({300, 0}, Color::white());
    auto* b = button->addComponent<Button>();
    draw();
    // The bar covers x 70..270 on screen; its left half is filled.
    EXPECT_TRUE(near(px({110, 180}), {255, 255, 255}));
    EXPECT_TRUE(near(px({160, 180}), {255, 255, 255}));
    EXPECT_TRUE(near(px({180, 180}), BACKGROUND)) << px({180, 180});
    EXPECT_TRUE(near(px({250, 180}), BACKGROUND));
    EXPECT_TRUE(near(px({470, 180}), {255, 255, 255}));
    EXPECT_TRUE(near(px({372, 132}), {255, 255, 255})) << "near the button's corner";

    ui.pointerDown(UIEventSink::MOUSE_POINTER, {470, 180});
    ASSERT_TRUE(b->pressed);
    draw();
    Rgb c = px({470, 180});
    EXPECT_LT(c.r, 230) << "pressed: darker " << c;
    EXPECT_TRUE(near(px({372, 132}), BACKGROUND)) << "and a little smaller " << px({372, 132});
    int clicks = 0;
    b->addListener([&] { ++clicks; });
    ui.pointerUp(UIEventSink::MOUSE_POINTER, {470, 180});
    EXPECT_EQ(clicks, 1);
    draw();
    EXPECT_TRUE(near(px({470, 180}), {255, 255, 255}));

    // An element's own scale (a pulsing button) grows it about its centre.
    EXPECT_TRUE(near(px({364, 180}), BACKGROUND));
    button->setLocalScale({1.2f, 1.2f, 1});
    draw();
    EXPECT_TRUE(near(px({364, 180}), {255, 255, 255})) << px({364, 180});
    EXPECT_TRUE(near(px({470, 180}), {255, 255, 255}));
}

TEST_F(Screenshot, ScalingThroughTheRendererKeepsColoursAndSizes) {
    Image src(64, 32, 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = src.at(x, y);
            p[0] = x < 32 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 32 ? 0 : 255;
            // An alpha that is neither 0 nor 255 exposes a wrong blend: colour multiplied by it
            // would drop from 255 to 200 and fail the check for more than 240.
            p[3] = 200;
        }
    for (ScaleMode mode : {ScaleMode::Point, ScaleMode::Bilinear, ScaleMode::Trilinear}) {
        // Doubled, cut to a quarter and kept as it is, so each filter both grows and shrinks the
        // image.
        for (auto [w, h] : {std::pair{128, 64}, std::pair{16, 8}, std::pair{64, 32}}) {
            Image out = scaleImage(window->renderer(), src, w, h, mode);
            ASSERT_EQ(out.w, w);
            ASSERT_EQ(out.h, h);
            ASSERT_EQ(out.channels, 4);
            // A quarter of the way into the left half and its mirror image on the right, well away
            // from the seam where filtering mixes red and blue: columns 2 and 13 when the width is
            // 16.
            const std::uint8_t* l = out.at(w / 8, h / 2);
            const std::uint8_t* r = out.at(w - 1 - w / 8, h / 2);
            EXPECT_GT(l[0], 240) << w << " mode " << int(mode);
            EXPECT_LT(l[2], 15);
            EXPECT_GT(r[2], 240);
            EXPECT_NEAR(l[3], 200, 2) << "alpha is kept";
        }
    }
    // A flat image must stay exactly 90 under any averaging, even in the last corner, provided
    // nothing from outside the image is mixed in. It also has to come back with three channels.
    Image rgb(10, 10, 3);
    std::fill(rgb.px.begin(), rgb.px.end(), 90);
    Image out = scaleImage(window->renderer(), rgb, 20, 5, ScaleMode::Bilinear);
    EXPECT_EQ(out.channels, 3);
    EXPECT_EQ(out.at(19, 4)[1], 90);
}

TEST_F(Screenshot, PngRoundTrip) {
    // An odd width gives rows of 21 bytes, so any padding or row length mix-up would shift the
    // pixels. The values wrap at 256: byte 37 holds 259 - 256 = 3.
    Image img(7, 5, 3);
    for (size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> png = encodePng(img);
    // A PNG begins with an eight-byte signature whose second byte is 'P'; the size check also
    // guards that index.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    Image back = decodePng(png);
    ASSERT_EQ(back.w, 7);
    ASSERT_EQ(back.h, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(back.at(x, y)[c], img.at(x, y)[c]);
    // An image with no pixels encodes to an empty result.
    EXPECT_TRUE(encodePng(Image()).empty());
}

TEST_F(Screenshot, TurnedArtKeepsItsDirection) {
    // A stretched glow is no longer round: turned upright it stands upright.
    auto* g = sprite({-4, 0}, Shape::Glow, Color{1, 1, 1, 1}, {4, 1}, "Default");
    g->gameObject()->setLocalRotation(Quat::fromDegrees(90));
    sprite({-4, 3.5f}, Shape::Glow, Color{1, 1, 1, 1}, {4, 1}, "Default"); // and lying down
    // A lance turned by 45 degrees lies along the diagonal, its light tip at the far end.
    auto* l = sprite({3, 0}, Shape::Lance, Color{0, 0.8f, 0.2f, 1}, {4, 0.5f}, "Default");
    l->gameObject()->setLocalRotation(Quat::fromDegrees(45));
    draw();
    EXPECT_GT(at({-4, 0.7f}).g, BACKGROUND.g + 40) << "along the glow " << at({-4, 0.7f});
    EXPECT_TRUE(near(at({-2.8f, 0}), BACKGROUND)) << "across it " << at({-2.8f, 0});
    EXPECT_GT(at({-3.3f, 3.5f}).g, BACKGROUND.g + 40) << "along the one lying down " << at({-3.3f, 3.5f});
    EXPECT_TRUE(near(at({-4, 4.2f}), BACKGROUND)) << "across it " << at({-4, 4.2f});
    const float d = std::sqrt(0.5f);
    // Local -x (the tip) points down-left once turned.
    EXPECT_GT(at({3 + 0.8f * d, 0.8f * d}).g, 150) << "body " << at({3 + 0.8f * d, 0.8f * d});
    EXPECT_TRUE(near(at({3 + 0.8f * d + 0.4f, 0.8f * d - 0.4f}), BACKGROUND)) << "beside the body";
    EXPECT_LT(at({3 + 0.8f * d, 0.8f * d}).r, 60) << "the shaft keeps its colour";
    // The tip is a few pixels thin: its lightest pixel near the middle of the tip.
    const Vec2 tipAt = world->worldToScreen({3 - 1.4f * d, -1.4f * d});
    int lightest = 0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            lightest = std::max(lightest, px({tipAt.x + x, tipAt.y + y}).r);
    EXPECT_GT(lightest, 120) << "the tip is lighter than the shaft";
}

TEST_F(Screenshot, SlowMovementGlidesBetweenPixels) {
    // A box stepped a quarter pixel at a time: its ink's centre follows step by step
    // instead of jumping a whole pixel every fourth frame.
    auto* s = sprite({0, 0}, Shape::Box, Color::white(), {1, 1});
    const float quarter = 0.25f / 36.0f; // world units a quarter pixel
    float previous = 0;
    for (int step = 0; step <= 8; ++step) {
        s->gameObject()->setLocalPosition(
            {step * quarter, s->gameObject()->localPosition().y, s->gameObject()->localPosition().z});
        draw();
        const Vec2 c = world->worldToScreen({0, 0});
        double ink = 0, moment = 0;
        for (int x = int(c.x) - 30; x < int(c.x) + 30; ++x) {
            const double v = px({float(x), c.y}).r - BACKGROUND.r;
            ink += v;
            moment += v * (x + 0.5);
        }
        ASSERT_GT(ink, 0);
        const float centre = float(moment / ink);
        if (step > 0) {
            EXPECT_NEAR(centre - previous, 0.25f, 0.1f) << "step " << step;
        }
        previous = centre;
    }
}

// A veil over the whole screen, the UI's first drawing, is folded into the world's
// drawing instead of filled over it afterwards; the frame looks the same as with the
// veil drawn after the world (an empty text drawn first keeps it from folding).
TEST_F(Screenshot, AVeilFoldedIntoTheWorldLooksLikeTheVeilDrawnOverIt) {
    // SetUp turned the grid off; here it is wanted, so that the folding is also checked on the
    // grid lines.
    world->showGrid = true;
    sprite({-5, 1}, Shape::Circle, Color{1, 0.3f, 0.2f, 1}, {3, 3});
    sprite({-4, 0}, Shape::Glow, Color{0.4f, 0.9f, 1, 0.9f}, {4, 4}, "Effects");
    sprite({3, -1}, Shape::Lance, Color{1, 0.8f, 0.1f, 0.8f}, {5, 0.6f})
        ->gameObject()
        ->setLocalRotation(Quat::fromDegrees(30));
    sprite({4, 2}, Shape::Box, Color{0.2f, 1, 0.4f, 0.5f}, {2, 2});
    UISystem ui(*scene, *world);
    auto* canvas = scene->createObject("canvas");
    canvas->addComponent<Canvas>();
    auto* first = scene->createObject("first", canvas);
    first->addComponent<RectLayout>()->sizeDelta = {10, 10};
    auto* label = first->addComponent<UIText>();
    auto* veil = scene->createObject("veil", canvas);
    auto* r = veil->addComponent<RectLayout>();
    // Anchors at the canvas's opposite corners with no extra size stretch the veil over the whole
    // screen.
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    auto* img = veil->addComponent<UIImage>();
    img->color = Color{0.03f, 0.04f, 0.07f, 0.55f};
    img->cornerRadius = 0;
    img->raycastTarget = false;

    label->text = " "; // drawn before the veil: the veil is filled over the world
    draw();
    // A copy, because the next draw() replaces the frame.
    const Image after = frame;
    const std::uint64_t callsAfter = world->stats().drawCalls;
    label->text.clear(); // the veil leads: folded
    draw();
    // Equal images alone could not show that the second frame took the other path; the smaller
    // number of draw calls does.
    EXPECT_LT(world->stats().drawCalls, callsAfter) << "the veil was folded, not filled";
    int worst = 0, lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const int a = after.at(x, y)[c], b = frame.at(x, y)[c];
                worst = std::max(worst, std::abs(a - b));
                // Counted once a pixel, on red. The background's 27 is about 16 under the veil, so
                // a value above 60 comes from a sprite and the comparison is not between two blank
                // frames.
                lit += c == 0 && a > 60;
            }
    EXPECT_LE(worst, 3) << "the folded veil leaves what the veil drawn over the world leaves";
    EXPECT_GT(lit, 200) << "the sprites show through the veil";
}

// A step left undrawn (a catch-up step of a fixed clock) draws nothing, yet a capture at
// its end is that step's frame, drawn then, never the one before it.
TEST_F(Screenshot, AnUndrawnStepIsDrawnForItsCapture) {
    Sprite* s = sprite({-4, 0}, Shape::Circle, {1, 0, 0, 1}, {2, 2});
    draw();
    const Rgb red = at({-4, 0});
    ASSERT_FALSE(near(red, BACKGROUND)) << red;
    s->gameObject()->setLocalPosition({4, 0, 0});
    world->setDrawing(false);
    scene->step(1.0f / 60);
    EXPECT_EQ(world->stats().drawCalls, 0u) << "nothing drawn in the step";
    frame = world->captureFrame();
    world->setDrawing(true);
    EXPECT_TRUE(near(at({4, 0}), red)) << at({4, 0});
    EXPECT_TRUE(near(at({-4, 0}), BACKGROUND)) << at({-4, 0});
}
