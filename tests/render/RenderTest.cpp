// The renderer without a display: layers, visibility, trails, the bob, the text cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/render/Painter.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/TextCache.h"
#include "platform/render/TrailPoints.h"

using namespace vl;

namespace {

struct Headless : ::testing::Test {
    Scene scene;
    RenderWorld world{scene, 1280, 720};
    Camera* cam = nullptr;
    void SetUp() override {
        cam = scene.createObject("cam")->addComponent<Camera>();
        cam->orthographicSize = 10; // 20 x 35.6 world units on a 16:9 screen
    }
    Sprite* sprite(Vec2 at, Vec2 size = {1, 1}) {
        auto* o = scene.createObject("s");
        o->setLocalPosition({at.x, at.y, 0});
        auto* s = o->addComponent<Sprite>();
        s->size = size;
        return s;
    }
};

} // namespace

TEST(SortingLayers, NamesMapBackToFrontAndUnknownIsDefault) {
    const std::pair<const char*, int> rows[] = {{"Background", 0}, {"Default", 1}, {"Pieces", 2},
                                                {"Knights", 3},    {"Effects", 4}, {"PlayerName", 5},
                                                {"Overlay", 6},    {"nope", 1},    {"", 1}};
    for (auto [name, index] : rows)
        EXPECT_EQ(sortingLayerIndex(name), index) << name;
}

TEST_F(Headless, VisibilityFollowsTheSeenSquareOfTheLastDrawnFrame) {
    struct Row {
        Vec2 at, size;
        bool visible;
    };
    // What the match sees spans x and y in [-23.09, 23.09] (10 * sqrt(16/9 * 3)).
    const Row rows[] = {
        {{0, 0}, {1, 1}, true},    {{22.5f, 22.5f}, {1, 1}, true},
        {{24, 0}, {1, 1}, false},  {{23.5f, 0}, {1, 1}, true}, // overlaps the edge
        {{0, -25}, {1, 1}, false}, {{0, -25}, {1, 6}, true},   // tall enough to reach in
    };
    std::vector<Sprite*> sprites;
    for (const Row& r : rows)
        sprites.push_back(sprite(r.at, r.size));
    EXPECT_FALSE(sprites[0]->isVisible()) << "nothing drawn yet";
    scene.step(1.0f / 60);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(sprites[i]->isVisible(), rows[i].visible) << i;

    // Moving the camera away hides the first one from the next frame on.
    cam->gameObject()->setLocalPosition({100, 0, 0});
    EXPECT_TRUE(sprites[0]->isVisible());
    scene.step(1.0f / 60);
    EXPECT_FALSE(sprites[0]->isVisible());
}

TEST_F(Headless, InactiveOrDisabledSpritesAreNotDrawn) {
    Sprite* a = sprite({0, 0});
    Sprite* b = sprite({1, 0});
    Sprite* c = sprite({2, 0});
    auto* parent = scene.createObject("parent");
    c->gameObject()->setParent(parent);
    scene.load();
    a->gameObject()->setActive(false);
    b->setEnabled(false);
    parent->setActive(false);
    scene.step(1.0f / 60);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(world.stats().drawn, 0);
    parent->setActive(true);
    scene.step(1.0f / 60);
    EXPECT_TRUE(c->isVisible());
}

TEST_F(Headless, WorldScreenMappingUsesHalfHeightAsOrthographicSize) {
    cam->gameObject()->setLocalPosition({5, 5, 0});
    scene.step(1.0f / 60);
    EXPECT_FLOAT_EQ(world.pixelsPerUnit(), 36.0f);
    Vec2 s = world.worldToScreen({5, 5});
    EXPECT_FLOAT_EQ(s.x, 640);
    EXPECT_FLOAT_EQ(s.y, 360);
    Vec2 up = world.worldToScreen({5, 6});
    EXPECT_FLOAT_EQ(up.y, 324) << "world y grows up the screen";
    Vec2 back = world.screenToWorld({100, 50});
    Vec2 again = world.worldToScreen(back);
    EXPECT_NEAR(again.x, 100, 1e-3);
    EXPECT_NEAR(again.y, 50, 1e-3);
}

// Whichever way a screen is held it sees the same world area as the 16:9 screen (a
// phone turned upright sees the sideways view turned), and sprites are culled by it; what
// the match reads as seen is the same on every one of them.
TEST_F(Headless, EveryScreenShapeSeesTheAreaOfTheReferenceShape) {
    struct Row {
        int w, h;
    };
    const Row rows[] = {{1280, 720}, {390, 844}, {844, 390}, {360, 640}, {1024, 768}, {2560, 1080}};
    Sprite* inside = sprite({0, 0});
    for (const Row& r : rows) {
        world.setScreenSize(r.w, r.h);
        scene.step(1.0f / 60);
        const Vec2 topLeft = world.screenToWorld({0, 0});
        const Vec2 bottomRight = world.screenToWorld({float(r.w), float(r.h)});
        const float across = bottomRight.x - topLeft.x, down = topLeft.y - bottomRight.y;
        EXPECT_NEAR(across * down, 20.0f * 20.0f * 16 / 9, 0.05f) << r.w << "x" << r.h;
        EXPECT_NEAR(across / down, float(r.w) / float(r.h), 1e-4f) << r.w << "x" << r.h;
        // Just inside the view's shorter half-side, and just outside its longer one.
        const float shortHalf = std::min(across, down) * 0.5f, longHalf = std::max(across, down) * 0.5f;
        const bool upright = r.h > r.w;
        Sprite* near = sprite(upright ? Vec2{shortHalf - 0.6f, 0} : Vec2{0, shortHalf - 0.6f});
        Sprite* far = sprite(upright ? Vec2{0, longHalf + 0.6f} : Vec2{longHalf + 0.6f, 0});
        Sprite* beyond = sprite({24, 0}); // past the square every shape's view fits in
        scene.step(1.0f / 60);
        EXPECT_EQ(world.stats().drawn, 2) << r.w << "x" << r.h << ": the sprites off the screen are culled";
        EXPECT_TRUE(inside->isVisible() && near->isVisible()) << r.w << "x" << r.h;
        EXPECT_TRUE(far->isVisible()) << r.w << "x" << r.h << ": seen by the match, off this screen";
        EXPECT_FALSE(beyond->isVisible()) << r.w << "x" << r.h;
        near->gameObject()->setActive(false);
        far->gameObject()->setActive(false);
        beyond->gameObject()->setActive(false);
    }
    Vec2 min, max;
    cam->worldBounds(1280.0f / 720.0f, min, max);
    EXPECT_EQ(max.y, 10.0f) << "the reference shape keeps the orthographic size to the bit";
}

TEST_F(Headless, TrailKeepsPointsForItsTimeAndOnlyWhileEmitting) {
    auto* o = scene.createObject("t");
    auto* t = o->addComponent<Trail>();
    t->time = 0.5f;
    t->emitting = true;
    scene.load();
    for (int f = 0; f < 60; ++f) { // one second moving right at 6 units/s
        o->setLocalPosition({o->localPosition().x + 0.1f, o->localPosition().y, o->localPosition().z});
        scene.step(1.0f / 60);
    }
    ASSERT_GE(t->points().size(), 2u);
    const double now = scene.time().time;
    for (const auto& p : t->points())
        EXPECT_LE(now - p.t, 0.5 + 1e-6);
    EXPECT_GT(t->points().size(), 20u) << "about half a second of points remain";
    EXPECT_NEAR(t->points().back().p.x, o->localPosition().x, 1e-5) << "the newest point is the object";
    for (size_t i = 1; i < t->points().size(); ++i)
        EXPECT_LT(t->points()[i - 1].p.x, t->points()[i].p.x);

    t->emitting = false;
    scene.step(1.0f / 60);
    EXPECT_TRUE(t->points().empty()) << "switching off hides the trail";
    t->emitting = true;
    scene.step(1.0f / 60);
    EXPECT_LE(t->points().size(), 1u) << "no streak back to where it stopped";
    t->clearPoints();
    EXPECT_TRUE(t->points().empty());
}

// The points live in a ring: past its room the oldest go, and points dropped by age
// on either side of the ring's end leave the rest in order, oldest first.
TEST_F(Headless, TrailPointsStayInOrderAcrossTheRingsEnd) {
    auto* o = scene.createObject("t");
    auto* t = o->addComponent<Trail>();
    t->time = 1000;
    t->emitting = true;
    scene.load();
    int moves = 0;
    auto move = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            o->setLocalPosition({float(++moves), 0, 0});
            scene.step(1.0f / 60);
        }
    };
    auto expectRun = [&](size_t count, const char* when) {
        ASSERT_EQ(t->points().size(), count) << when;
        EXPECT_EQ(t->points().back().p.x, float(moves)) << when;
        size_t i = 0;
        for (const auto& p : t->points())
            EXPECT_EQ(p.p.x, float(moves) - float(count - 1 - i++)) << when << ", point " << i;
        EXPECT_EQ(i, count) << when;
    };
    move(int(Trail::MAX_POINTS) + 44);
    expectRun(Trail::MAX_POINTS, "full: the oldest went as new ones came");
    // Keep only the points of the last 100 frames (now the newest are past the ring's
    // end, the oldest before it).
    t->time = 99.5f / 60;
    move(1);
    expectRun(100, "dropped by age across the end");
    move(300);
    expectRun(100, "and again after wrapping round");
}

// A trail is culled by the box of its points widened by its width; the renderer first
// asks the trail's cover (a box holding every point: grown as the newest point slides on,
// worked out again from the ring's blocks as old points drop off), which must never cull
// a trail that box would draw. Walks along the view's edges, into it and back, frame by
// frame, each frame's verdict held to the box worked out here from the points.
TEST_F(Headless, TrailsAreCulledByTheBoxOfTheirPointsWidened) {
    world.setScreenSize(720, 720);
    cam->referenceAspect = 1; // the view spans [-10, 10] both ways
    auto* o = scene.createObject("t");
    auto* t = o->addComponent<Trail>();
    t->emitting = true;
    t->width = 0.5f;
    scene.load();
    struct Leg {
        Vec2 to;
        int frames;
    };
    struct Walk {
        const char* what;
        float time;
        Vec2 from;
        std::vector<Leg> legs;
        bool drawn;    // in some frame
        bool looseOut; // in some frame the cover reaches into view and the points' box does not
    };
    const float edge = 10.5f, beyond = std::nextafter(edge, 11.0f);
    const Walk walks[] = {
        {"along the bottom edge, widened to touch it", 100, {-12, -edge}, {{{12, -edge}, 200}}, true, false},
        {"a hair below it", 100, {-12, -beyond}, {{{12, -beyond}, 200}}, false, false},
        {"along the right edge, widened to touch it", 100, {edge, -12}, {{{edge, 12}, 200}}, true, false},
        {"a hair right of it", 100, {beyond, -12}, {{{beyond, 12}, 200}}, false, false},
        {"the newest point sliding into view and back out",
         100,
         {0, -12},
         {{{0, -9}, 300}, {{0, -12}, 300}},
         true,
         true},
        {"the same while old points drop off",
         0.25f,
         {0, -12},
         {{{0, -9}, 300}, {{0, -12}, 300}},
         true,
         false},
        {"a full ring bending out of the view, only its oldest points left in it",
         100,
         {0, 0},
         {{{30, 30}, 150}, {{0, 60}, 150}},
         true,
         false},
        {"fast through the view and back, old points dropping off",
         0.25f,
         {-30, -30},
         {{{30, 30}, 120}, {{-30, 8}, 120}, {{30, 12}, 120}},
         true,
         false},
    };
    for (const Walk& w : walks) {
        t->time = w.time;
        o->setLocalPosition({w.from.x, w.from.y, 0});
        t->clearPoints();
        Vec2 at = w.from;
        bool drawn = false, looseOut = false;
        for (const Leg& leg : w.legs) {
            const Vec2 start = at;
            for (int f = 1; f <= leg.frames; ++f) {
                at = start + (leg.to - start) * (float(f) / float(leg.frames));
                o->setLocalPosition({at.x, at.y, 0});
                scene.step(1.0f / 60);
                const auto& pts = t->points();
                if (pts.size() < 2) {
                    EXPECT_EQ(world.stats().drawn + world.stats().culled, 0) << w.what;
                    continue;
                }
                Vec2 mn = pts.front().p, mx = mn;
                for (const auto& p : pts) {
                    mn = {std::min(mn.x, p.p.x), std::min(mn.y, p.p.y)};
                    mx = {std::max(mx.x, p.p.x), std::max(mx.y, p.p.y)};
                }
                EXPECT_TRUE(t->coverMin().x <= mn.x && t->coverMin().y <= mn.y && t->coverMax().x >= mx.x &&
                            t->coverMax().y >= mx.y)
                    << w.what << ": the cover holds every point";
                const Vec2 wide{t->width, t->width};
                auto inView = [](Vec2 a, Vec2 b) {
                    return b.x >= -10 && a.x <= 10 && b.y >= -10 && a.y <= 10;
                };
                const bool expected = inView(mn - wide, mx + wide);
                EXPECT_EQ(world.stats().drawn, expected ? 1 : 0) << w.what << " at " << at.x << ", " << at.y;
                EXPECT_EQ(world.stats().culled, expected ? 0 : 1) << w.what << " at " << at.x << ", " << at.y;
                drawn = drawn || expected;
                looseOut = looseOut || (!expected && inView(t->coverMin() - wide, t->coverMax() + wide));
            }
        }
        EXPECT_EQ(drawn, w.drawn) << w.what;
        if (w.looseOut) {
            EXPECT_TRUE(looseOut) << w.what << ": the walk leaves the cover larger than the points";
        }
    }
}

// The list of renderables holds each one that is on and enabled, once, beside its
// object, however they come and go; tidying puts it in the order of the objects in
// memory, and the coming and going goes on from there.
TEST_F(Headless, ListedRenderablesStayOnceEachBesideTheirObjectsThroughTidying) {
    std::vector<Renderable*> all;
    for (int i = 0; i < 90; ++i) {
        auto* o = scene.createObject("r");
        all.push_back(o->addComponent<Sprite>());
        if (i % 3 == 0) all.push_back(o->addComponent<TextLabel>());
    }
    scene.load();
    auto check = [&](const char* when) {
        const auto& listed = Renderable::listed();
        const auto& objects = Renderable::listedObjects();
        ASSERT_EQ(listed.size(), objects.size()) << when;
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(objects[i], listed[i]->gameObject()) << when << ", index " << i;
        for (Renderable* r : all)
            EXPECT_EQ(std::count(listed.begin(), listed.end(), r), r->isActiveAndEnabled() ? 1 : 0) << when;
    };
    auto inMemoryOrder = [] {
        const auto& listed = Renderable::listed();
        const auto& objects = Renderable::listedObjects();
        for (size_t i = 1; i < listed.size(); ++i) {
            const auto a = std::pair(reinterpret_cast<std::uintptr_t>(objects[i - 1]),
                                     reinterpret_cast<std::uintptr_t>(listed[i - 1]));
            const auto b = std::pair(reinterpret_cast<std::uintptr_t>(objects[i]),
                                     reinterpret_cast<std::uintptr_t>(listed[i]));
            if (!(a < b)) return false;
        }
        return true;
    };
    std::uint32_t seed = 12345;
    auto next = [&](size_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<size_t>(seed >> 8) % n;
    };
    for (int round = 0; round < 60; ++round) {
        for (int k = 0; k < 9; ++k) {
            Renderable* r = all[next(all.size())];
            if (next(3) == 0)
                r->gameObject()->setActive(!r->gameObject()->activeSelf());
            else
                r->setEnabled(!r->enabled());
        }
        check("after coming and going");
        Renderable::tidyListed();
        check("after tidying");
    }
    // All off and on again: every one is out of place, so tidying sorts them.
    for (Renderable* r : all)
        r->gameObject()->setActive(false);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->gameObject()->setActive(true);
    Renderable::tidyListed();
    check("after tidying all");
    EXPECT_TRUE(inMemoryOrder());
    // A quarter going (others moved into their places) and coming back: enough out of
    // place for tidying to sort again, merging them in among those left in order.
    for (size_t i = 0; i < all.size(); i += 4)
        all[i]->setEnabled(false);
    check("after tidying and going");
    for (size_t i = 0; i < all.size(); i += 4)
        all[i]->setEnabled(true);
    Renderable::tidyListed();
    check("after coming back and tidying");
    EXPECT_TRUE(inMemoryOrder());
}

// A cull group's circle out of view passes over what it holds without looking: a group
// that lies (a radius too small for its sprite) shows it, the sprite sitting in view.
// Once the group no longer holds the sprite, or judges nothing, the sprite is culled on
// its own again; a trail is never held.
TEST_F(Headless, ACullGroupOutOfViewPassesOverWhatItHoldsUntilItNoLongerHoldsIt) {
    struct Case {
        const char* name;
        void (*change)(Scene&, GameObject& holder, CullGroup& group, GameObject& part);
    } const cases[] = {
        {"the group switched off",
         [](Scene&, GameObject&, CullGroup& g, GameObject&) { g.setEnabled(false); }},
        {"the group taken off",
         [](Scene&, GameObject& h, CullGroup& g, GameObject&) { h.removeComponent(&g); }},
        {"the part moved to another parent",
         [](Scene& s, GameObject&, CullGroup&, GameObject& p) {
             p.setParent(s.createObject("elsewhere"), true);
         }},
        {"the circle grown into view", [](Scene&, GameObject&, CullGroup& g, GameObject&) { g.radius = 90; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        RenderWorld w{s, 1280, 720};
        s.createObject("cam")->addComponent<Camera>()->orthographicSize = 10;
        GameObject* holder = s.createObject("holder");
        holder->setLocalPosition({100, 0, 0});
        auto* group = holder->addComponent<CullGroup>();
        group->radius = 2;
        GameObject* part = s.createObject("part", holder);
        part->setPosition({0, 0, 0}); // in view, far from the holder
        auto* sp = part->addComponent<Sprite>();
        auto* trail = s.createObject("trail", holder)->addComponent<Trail>();
        trail->emitting = true;
        trail->time = 100;
        s.load();
        for (float x : {-3.0f, 3.0f}) { // the trail's points lie in view
            trail->gameObject()->setPosition({x, 0, 0});
            s.step(1.0f / 60);
        }
        EXPECT_FALSE(sp->isVisible()) << "passed over with its group";
        EXPECT_EQ(w.stats().drawn, 1) << "the trail is drawn all the same";
        c.change(s, *holder, *group, *part);
        s.step(1.0f / 60);
        EXPECT_TRUE(sp->isVisible());
        EXPECT_EQ(w.stats().drawn, 2);
    }
}

TEST_F(Headless, SkeletonBobAdvancesWithTimeScaleAndSlotsAreFound) {
    auto* k = scene.createObject("k")->addComponent<Skeleton>();
    ASSERT_NE(k->findSlot("guy"), nullptr);
    ASSERT_NE(k->findSlot("crown"), nullptr);
    EXPECT_EQ(k->findSlot("hat"), nullptr);
    scene.load();
    const struct { float timeScale, expected; } rows[] = {{1, 0.5f}, {2, 1.5f}, {0, 1.5f}, {0.5f, 1.75f}};
    for (auto r : rows) {
        k->setTimeScale(r.timeScale);
        for (int f = 0; f < 30; ++f)
            scene.step(1.0f / 60);
        EXPECT_NEAR(k->phase(), r.expected, 1e-3) << "timeScale " << r.timeScale;
    }
}

TEST_F(Headless, CaptureIsScreenSizedInTheBackgroundColour) {
    scene.step(1.0f / 60);
    Image img = world.captureFrame();
    ASSERT_EQ(img.w, 1280);
    ASSERT_EQ(img.h, 720);
    const std::uint8_t* p = img.at(600, 300);
    EXPECT_EQ(p[0], 27);
    EXPECT_EQ(p[1], 35);
    EXPECT_EQ(p[2], 48);
}

// ---- Drawing into a window's pixels ------------------------------------------------

// A hidden window of SDL's offscreen driver with its software renderer, whose pixels the
// painter draws straight into.
class WindowPixels : public ::testing::Test {
protected:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    void open(int w, int h) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window = SDL_CreateWindow("pixels", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

// The painter keeps a frame's draws into the window's pixels and carries them out a
// band of rows at a time: whatever the bands, every pixel comes out as when each draw
// is carried out over the whole window in turn (a single band), through the clear
// with the grid, a folded veil, art turned, scaled and between pixels, text, rounded
// rectangles in a clip, triangles and quads.
TEST_F(WindowPixels, AFrameDrawnInBandsIsTheFrameDrawnWhole) {
    ASSERT_NO_FATAL_FAILURE(open(96, 80));
    const Color bg{0.106f, 0.137f, 0.188f, 1};
    auto frame = [&](int bandRows) {
        Painter p(renderer);
        p.setBandRows(bandRows);
        p.beginFrame();
        p.setClip(nullptr);
        std::vector<PixelRect> minor, major;
        for (int x = 3; x < 96; x += 9)
            (x % 27 == 3 ? major : minor).push_back({float(x), 0, 1, 80});
        for (int y = 5; y < 80; y += 11)
            (y % 33 == 5 ? major : minor).push_back({0, float(y), 96, 2});
        const Painter::RectSet grid[2] = {{minor.data(), int(minor.size()), lighten(bg, 0.075f)},
                                          {major.data(), int(major.size()), lighten(bg, 0.12f)}};
        p.clearAndFill(bg, grid, 2);
        const bool folded = p.foldVeil({0.03f, 0.04f, 0.07f, 0.55f});
        p.fillRect({0, 60, 96, 20}, {0, 0, 0.02f, 0.45f});
        p.drawArt(ArtId::LanceShaft, {Vec2{10, 20}, Vec2{70, 34}, Vec2{67, 47}, Vec2{7, 33}},
                  {0.9f, 0.6f, 0.3f, 1});
        p.drawArtRect(ArtId::Disc, {30.4f, 8.7f, 27, 27}, {0.3f, 0.8f, 0.5f, 1});
        p.drawArtRect(ArtId::Glow, {50, 30, 41, 37}, {1, 0.9f, 0.5f, 0.6f}, Blend::Add);
        p.drawText("Mira 12", 15.3f, true, true, Color::white(), {20, 52});
        if (folded) p.endVeil();
        const PixelRect clip{8, 14, 70, 52};
        p.setClip(&clip);
        p.roundedRect({4, 10, 80, 60}, 12, {0.09f, 0.12f, 0.17f, 0.94f});
        p.setClip(nullptr);
        p.roundedRect({20, 44, 56, 20}, 10, {0.96f, 0.78f, 0.18f, 1});
        p.drawText("PLAY", 16, true, false, {0.08f, 0.1f, 0.14f, 1}, {48, 54}, 0.5f, 0.5f, 1);
        const SDL_Vertex tri[3] = {{{60, 2}, {255, 80, 40, 160}, {0, 0}},
                                   {{94, 20}, {255, 80, 40, 160}, {0, 0}},
                                   {{70, 30}, {40, 80, 255, 160}, {0, 0}}};
        const int idx[3] = {0, 1, 2};
        p.triangles(tri, 3, idx, 3);
        const Vec2 quad[4] = {{2, 70}, {30, 64}, {34, 78}, {6, 79.5f}};
        const Color quadColour{1, 1, 1, 0.3f};
        p.flatQuads(quad, &quadColour, 1);
        p.flush();
        const SDL_Surface* s = SDL_GetWindowSurface(window);
        std::vector<std::uint32_t> px(size_t(s->w) * size_t(s->h));
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                px[size_t(y * s->w + x)] = static_cast<const std::uint32_t*>(
                    s->pixels)[size_t(y) * size_t(s->pitch / 4) + size_t(x)];
        return px;
    };
    const std::vector<std::uint32_t> whole = frame(80);
    int drawn = 0;
    for (std::uint32_t v : whole)
        drawn += (v & 0xffffffu) != (whole[0] & 0xffffffu);
    EXPECT_GT(drawn, int(whole.size()) / 3) << "the frame holds the draws";
    for (int rows : {1, 3, 7, 16, 0}) {
        const std::vector<std::uint32_t> banded = frame(rows);
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(banded[i], whole[i])
                << "bands of " << rows << " rows, pixel " << i % 96 << "," << i / 96;
    }
}

// A translucent pill or round button of an odd size is one even tint inside: no row
// or column of it is drawn twice where its slices meet, drawn into the window's
// pixels and drawn by SDL.
TEST_F(WindowPixels, ATranslucentPillOfAnOddSizeHasNoSeam) {
    ASSERT_NO_FATAL_FAILURE(open(128, 64));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 128, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* surfaceRenderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(surfaceRenderer, nullptr) << SDL_GetError();
    const struct {
        const char* name;
        SDL_Renderer* renderer;
        SDL_Surface* pixels;
    } paths[] = {{"window pixels", renderer, nullptr}, {"SDL", surfaceRenderer, surface}};
    const Color face{0.24f, 0.27f, 0.33f, 0.7f};
    const PixelRect shapes[] = {{4, 4, 81, 41}, {90, 6, 33, 33}}; // a pill, a round button
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        Painter p(path.renderer);
        p.beginFrame();
        SDL_SetRenderDrawColor(path.renderer, 27, 35, 48, 255);
        SDL_RenderClear(path.renderer);
        for (const PixelRect& r : shapes)
            p.roundedRect(r, std::min(r.w, r.h) * 0.5f, face);
        p.flush();
        const SDL_Surface* s = path.pixels ? path.pixels : SDL_GetWindowSurface(window);
        auto at = [s](int x, int y) {
            return static_cast<const std::uint32_t*>(
                       s->pixels)[size_t(y) * size_t(s->pitch / 4) + size_t(x)] &
                   0xffffffu;
        };
        for (const PixelRect& r : shapes) {
            const int cx = int(r.x + r.w / 2), cy = int(r.y + r.h / 2);
            const std::uint32_t inside = at(cx - 3, cy - 3);
            for (int d = -2; d <= 2; ++d) {
                EXPECT_EQ(at(cx + d, cy - 3), inside) << "row through the middle, x " << cx + d;
                EXPECT_EQ(at(cx + d, cy), inside) << "the middle row, x " << cx + d;
                EXPECT_EQ(at(cx, cy + d), inside) << "the middle column, y " << cy + d;
            }
        }
    }
    SDL_DestroyRenderer(surfaceRenderer);
    SDL_FreeSurface(surface);
}

// ---- Text cache ------------------------------------------------------------------

struct TextCacheTest : ::testing::Test {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
    }
    void TearDown() override {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
};

TEST_F(TextCacheTest, UnchangedTextIsRasterisedOnce) {
    TextCache cache(renderer, 8);
    const TextCache::Entry* a = cache.get("Gawain", 20, true, true);
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->w, 20);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(cache.get("Gawain", 20, true, true), a);
    EXPECT_EQ(cache.rasterisations(), 1u);
    // Each part of the key makes a different entry.
    cache.get("Gawain", 21, true, true);
    cache.get("Gawain", 20, false, true);
    cache.get("Gawain", 20, true, false);
    cache.get("Gawai", 20, true, true);
    EXPECT_EQ(cache.rasterisations(), 5u);
    EXPECT_EQ(cache.size(), 5u);
    EXPECT_EQ(cache.get("", 20, true, true), nullptr);
}

TEST_F(TextCacheTest, BeyondCapacityTheLeastRecentlyUsedGoes) {
    TextCache cache(renderer, 3);
    cache.get("a", 16, false, false);
    cache.get("b", 16, false, false);
    cache.get("c", 16, false, false);
    cache.get("a", 16, false, false); // a is fresh again; b is now the oldest
    cache.get("d", 16, false, false); // evicts b
    EXPECT_EQ(cache.size(), 3u);
    const auto before = cache.rasterisations();
    cache.get("a", 16, false, false);
    cache.get("c", 16, false, false);
    cache.get("d", 16, false, false);
    EXPECT_EQ(cache.rasterisations(), before) << "a, c and d stayed";
    cache.get("b", 16, false, false);
    EXPECT_EQ(cache.rasterisations(), before + 1) << "b had gone";
}

TEST_F(TextCacheTest, TextsHoldingKnownWordsAreRasterisedAheadAFewAFrame) {
    Painter painter(renderer);
    const std::string names[] = {"Gawain", "Mira", "Orrin 2", "Bors"};
    const std::string* words[] = {&names[0], &names[1], &names[2]};
    painter.setTextWords(words, 3);
    painter.pairTextPatterns("You speared ", "", "", " speared you");
    TextCache& cache = painter.text();
    auto draw = [&](const char* text, float px, bool outline) {
        painter.drawText(text, px, true, outline, Color::white(), {0, 0});
    };
    // Settles what is pending, a frame at a time; false if a frame rasterised too much.
    auto settle = [&] {
        for (int frame = 0; frame < 200 && painter.textsPending(); ++frame) {
            const auto before = cache.rasterisations();
            painter.beginFrame();
            if (cache.rasterisations() - before > 4) return false;
        }
        return !painter.textsPending();
    };
    draw("You speared Gawain", 20, true); // one of the feed's pair
    draw("1. Mira", 18, false);           // a scoreboard row: its rank and its name
    draw("Score 7", 18, false);           // figures alone
    ASSERT_TRUE(settle());
    struct Case {
        const char* text;
        float px;
        bool outline;
    };
    const Case prepared[] = {
        {"You speared Mira", 20, true},    {"You speared Orrin 2", 20, true},
        {"Orrin 2 speared you", 20, true}, {"Gawain speared you", 20, true},
        {"4. Gawain", 18, false},          {"9. Orrin 2", 18, false},
        {"Score 30", 18, false},           {"Score 0", 18.2f, false},
    };
    const auto made = cache.rasterisations();
    for (const Case& k : prepared) {
        draw(k.text, k.px, k.outline);
        EXPECT_EQ(cache.rasterisations(), made) << k.text << " was not ready";
    }
    draw("You speared Bors", 20, true);
    EXPECT_EQ(cache.rasterisations(), made + 1) << "a word not given is not prepared";
    // Unchanged words leave nothing to do; a new one is prepared in every pattern.
    painter.setTextWords(words, 3);
    EXPECT_FALSE(painter.textsPending());
    const std::string* more[] = {&names[0], &names[1], &names[2], &names[3]};
    painter.setTextWords(more, 4);
    ASSERT_TRUE(settle());
    const auto after = cache.rasterisations();
    draw("Bors speared you", 20, true);
    draw("2. Bors", 18, false);
    EXPECT_EQ(cache.rasterisations(), after);
    EXPECT_EQ(cache.evictions(), 0u);
}

TEST_F(TextCacheTest, OutlineWidensTheTextureAndMeasuringNeedsNoRenderer) {
    TextCache cache(renderer, 8);
    const auto* plain = cache.get("Mira", 24, true, false);
    const auto* outlined = cache.get("Mira", 24, true, true);
    ASSERT_TRUE(plain && outlined);
    EXPECT_EQ(outlined->w, plain->w + 2 * TextCache::outlineFor(24));
    TextCache headless(nullptr);
    Vec2 m = headless.measure("Mira", 24, true);
    EXPECT_EQ(static_cast<int>(m.x), plain->w);
    EXPECT_EQ(headless.get("Mira", 24, true, false), nullptr);
}

TEST_F(TextCacheTest, OutlinedTextSurvivesTheOpenFontBound) {
    // Fill the open fonts with other sizes so that opening an outline font must close one:
    // never the fill font the same request just took.
    TextCache cache(renderer, 256);
    ASSERT_NE(cache.get("a", 20, false, false), nullptr);
    for (int px = 21; px < 90; ++px)
        cache.get("a", px, false, false);
    const TextCache::Entry* e = cache.get("b", 20, false, true);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(e->w, 0);
    for (int px = 30; px < 100; ++px)
        ASSERT_NE(cache.get("c", px, px % 2 == 0, true), nullptr) << px;
}
