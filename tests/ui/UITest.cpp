// The UI toolkit headless: scaling, layout, hits, buttons, listeners, joystick,
// boost button, text field.

#include <gtest/gtest.h>

#include "platform/engine/Scene.h"
#include "platform/input/Input.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UISystem.h"
#include "platform/ui/Utf8.h"

using namespace vl;

namespace {

// Everything runs without a window: a test builds elements under the canvas, calls scene.load()
// when components must wake, lays out through frame() or ui.layoutNow(), then feeds pointers and
// text straight into `ui`. The members are built in declaration order, and `world` and `ui` take
// references to `scene`, so it has to stay first; it is also destroyed last.
struct UIFixture : ::testing::Test {
    Scene scene;
    RenderWorld world{scene, 1280, 720};
    UISystem ui{scene, world};
    GameObject* canvas = nullptr;
    static constexpr std::int64_t MOUSE = UIEventSink::MOUSE_POINTER;

    void SetUp() override {
        canvas = scene.createObject("canvas");
        canvas->addComponent<Canvas>();
    }
    // Positions are in canvas units with y growing upwards, while pointers and screenRect use
    // pixels with y growing downwards. With the default anchors and pivot, {0, 0} lands on the
    // screen's centre, (640, 360). A later sibling lies above an earlier one, so the order of
    // calls matters to hit tests.
    GameObject* element(GameObject* parent, Vec2 pos, Vec2 size, Vec2 amin = {0.5f, 0.5f},
                        Vec2 amax = {0.5f, 0.5f}) {
        auto* o = scene.createObject("e", parent ? parent : canvas);
        auto* r = o->addComponent<RectLayout>();
        r->anchorMin = amin;
        r->anchorMax = amax;
        r->anchoredPosition = pos;
        r->sizeDelta = size;
        return o;
    }
    void frame() { scene.step(1.0f / 60); }
    // Press and release at one point with no move between, which is what a Button counts as a
    // click and what gives or takes an InputField's focus.
    void tap(Vec2 p, std::int64_t id = MOUSE) {
        ui.pointerDown(id, p);
        ui.pointerUp(id, p);
    }
};

// Listens without a Button or a UIImage beside it, so the tests using it also show that a
// PointerListener makes its element hittable by itself.
class Recorder : public Behaviour<Recorder>, public PointerListener {
public:
    int downs = 0, ups = 0;
    void onPointerDown() override { ++downs; }
    void onPointerUp() override { ++ups; }
};

} // namespace

// The scale is 2 to the power of the mix of log2(width / 1280) and log2(height / 720), weighted by
// `match`. For 2560x720 at 0.5 the logs are 1 and 0, their mean 0.5, and the scale 1.414; a plain
// mean of the ratios would give 1.5. For 1280x360 at 0.25 the logs are 0 and -1, so the scale is
// 2^-0.25 = 0.8409.
TEST(CanvasScale, LerpsInLogSpaceBetweenWidthAndHeightRatios) {
    struct Row {
        Vec2 screen;
        float match, expected;
    };
    const Row rows[] = {
        {{1280, 720}, 0.5f, 1.0f},         {{2560, 1440}, 0.5f, 2.0f},       {{2560, 720}, 0.0f, 2.0f},
        {{2560, 720}, 1.0f, 1.0f},         {{2560, 720}, 0.5f, 1.41421356f}, {{640, 1440}, 0.5f, 1.0f},
        {{1280, 360}, 0.25f, 0.84089642f},
    };
    Canvas c;
    for (const Row& r : rows) {
        c.matchWidthOrHeight = r.match;
        EXPECT_NEAR(c.scaleFactor(r.screen), r.expected, 1e-5)
            << r.screen.x << "x" << r.screen.y << " m" << r.match;
    }
}

// With areas set the canvas fits the area for the screen's shape into the screen's safe
// part: a phone held either way gets the scale of its own area, a notch shrinks it.
TEST(CanvasScale, FitsTheAreaOfTheScreensShapeInsideItsSafeInsets) {
    // The scale is the smaller of safe width / area width and safe height / area height. For
    // 360x640 with 100 off the top and bottom, 440 / 1100 = 0.4 is below 360 / 590 = 0.61, so the
    // height decides.
    struct Row {
        Vec2 screen;
        // The first value is the top and the third the bottom: {47, 0, 34, 0} on a height of 844
        // leaves y = 47 and 844 - 47 - 34 = 763.
        Insets insets;
        float expected;
        Rect safe;
    };
    const Row rows[] = {
        {{1280, 720}, {}, 1.0f, {0, 0, 1280, 720}},
        {{844, 390}, {}, 844.0f / 1280, {0, 0, 844, 390}},     // the width binds
        {{2400, 1080}, {}, 1080.0f / 590, {0, 0, 2400, 1080}}, // wider still: the height
        {{390, 844}, {}, 390.0f / 590, {0, 0, 390, 844}},
        {{360, 640}, {}, 640.0f / 1100, {0, 0, 360, 640}},
        {{390, 844}, {47, 0, 34, 0}, 390.0f / 590, {0, 47, 390, 763}},
        {{844, 390}, {0, 47, 21, 47}, 750.0f / 1280, {47, 0, 750, 369}},
        {{360, 640}, {100, 0, 100, 0}, 440.0f / 1100, {0, 100, 360, 440}},
        {{100, 100}, {80, 80, 80, 80}, 1.0f, {80, 80, 0, 0}}, // nothing left: the scale of one
    };
    Canvas c;
    // This shape is 1280 / 590 = 2.169 wide to one high, between two of the rows: 844x390 is
    // 2.164, so the width binds, and 2400x1080 is 2.222, so the height does.
    c.sidewaysArea = {1280, 590};
    c.uprightArea = {590, 1100};
    for (const Row& r : rows) {
        c.safeInsets = r.insets;
        EXPECT_NEAR(c.scaleFactor(r.screen), r.expected, 1e-5f) << r.screen.x << "x" << r.screen.y;
        // Insets that overlap give a size of zero and not a negative one: 100 - 80 - 80 becomes 0,
        // and the scale falls back to 1 where a ratio would give 0.
        const Rect safe = c.safeRect(r.screen);
        EXPECT_NEAR(safe.x, r.safe.x, 1e-4f);
        EXPECT_NEAR(safe.y, r.safe.y, 1e-4f);
        EXPECT_NEAR(safe.w, r.safe.w, 1e-4f);
        EXPECT_NEAR(safe.h, r.safe.h, 1e-4f);
    }
}

// An element hanging from the safe part keeps clear of the insets; one with an upright
// placement takes it when the screen turns and gives it back when it turns again, a
// slide made in between carried across both turns.
TEST_F(UIFixture, TheLayoutTurnsWithTheScreenInsideTheSafeInsets) {
    auto* c = canvas->getComponent<Canvas>();
    c->sidewaysArea = {1280, 720};
    c->uprightArea = {720, 1280};
    c->safeInsets = {40, 0, 20, 0};
    GameObject* o = element(nullptr, {10, 0}, {100, 50}, {0, 1}, {0, 1});
    auto* r = o->getComponent<RectLayout>();
    r->pivot = {0, 1};
    // Makes the anchors refer to the safe part instead of the whole screen, so the top left corner
    // this element hangs from is at y = 40 and not 0.
    r->inSafeArea = true;
    auto* u = o->addComponent<UprightLayout>();
    // The sideways placement is copied from the layout as it stands, after the pivot was set, so
    // that turning back restores exactly this one.
    u->sideways = {r->anchorMin, r->anchorMax, r->pivot, r->anchoredPosition, r->sizeDelta};
    // In upright the element stands on the bottom centre, 10 units up and 200 wide: x = 360 - 100
    // = 260, and its top is at 40 + 1280 - 10 - 60 = 1250.
    u->upright = {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 10}, {200, 60}};
    struct Step {
        int w, h;
        float slide; // added to the anchored position before the frame
        Rect expected;
    };
    // Sideways at 1280 x 760: the scale is (760 - 60) / 720; upright at 720 x 1340 it is
    // one, the safe part 1280 tall from y = 40.
    const float s = 700.0f / 720;
    // The slide of 30 is made upright, at scale one, and moves x from 260 to 290. Turned sideways
    // it is added to that placement's own 10, giving 40 * s, and turned upright again it is still
    // 30, so a turn neither loses it nor adds it twice.
    const Step steps[] = {
        {1280, 760, 0, {10 * s, 40, 100 * s, 50 * s}},
        {720, 1340, 0, {260, 40 + 1280 - 10 - 60, 200, 60}},
        {720, 1340, 30, {290, 40 + 1280 - 10 - 60, 200, 60}},
        {1280, 760, 0, {40 * s, 40, 100 * s, 50 * s}},
        {720, 1340, 0, {290, 40 + 1280 - 10 - 60, 200, 60}},
    };
    for (const Step& st : steps) {
        // The size has to change before the frame, since it is the frame that notices the turn,
        // swaps the placement and refreshes the screenRect read below.
        world.setScreenSize(st.w, st.h);
        r->anchoredPosition.x += st.slide;
        frame();
        const Rect& got = r->screenRect;
        EXPECT_NEAR(got.x, st.expected.x, 1e-3f) << st.w << "x" << st.h;
        EXPECT_NEAR(got.y, st.expected.y, 1e-3f) << st.w << "x" << st.h;
        EXPECT_NEAR(got.w, st.expected.w, 1e-3f) << st.w << "x" << st.h;
        EXPECT_NEAR(got.h, st.expected.h, 1e-3f) << st.w << "x" << st.h;
    }
}

// Anchors pick a point or span of the parent, offsets and sizes are multiplied by the scale of 2,
// and the pivot says which point of the element sits there. For "top right, pivot corner" the
// anchor is (500, 50), the offset moves it to (480, 70), and a 100x60 rect with its top right
// corner there starts at (380, 70).
TEST(RectLayoutResolve, AnchorsPivotPositionAndSizeGiveScreenRects) {
    struct Row {
        const char* name;
        Vec2 amin, amax, pivot, pos, size;
        Rect expected;
    };
    // An origin away from zero shows a resolve that forgets the parent's position. Where the
    // anchors span the parent, the size is added to the span: 400 - 20 * 2 = 360 wide in the row
    // with margins.
    const Rect parent{100, 50, 400, 200};
    const Row rows[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 20}, {260, 130, 80, 40}},
        {"top right, pivot corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {50, 30}, {380, 70, 100, 60}},
        {"bottom left, moved up", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {10, 10}, {110, 220, 20, 20}},
        {"stretch with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {120, 90, 360, 120}},
        {"left half", {0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50, 200, 200}},
        {"stretched row at the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 30}, {100, 70, 400, 60}},
    };
    for (const Row& r : rows) {
        RectLayout l;
        l.anchorMin = r.amin;
        l.anchorMax = r.amax;
        l.pivot = r.pivot;
        l.anchoredPosition = r.pos;
        l.sizeDelta = r.size;
        Rect got = l.resolve(parent, 2.0f);
        EXPECT_FLOAT_EQ(got.x, r.expected.x) << r.name;
        EXPECT_FLOAT_EQ(got.y, r.expected.y) << r.name;
        EXPECT_FLOAT_EQ(got.w, r.expected.w) << r.name;
        EXPECT_FLOAT_EQ(got.h, r.expected.h) << r.name;
        // Moving the pivot back to where it is changes nothing.
        Vec2 before = l.anchoredPosition;
        l.setPivotScreenPosition(l.pivotScreenPosition());
        // Only near equality is asked for, because the position goes to screen pixels and back in
        // floats.
        EXPECT_NEAR(l.anchoredPosition.x, before.x, 1e-4) << r.name;
        EXPECT_NEAR(l.anchoredPosition.y, before.y, 1e-4) << r.name;
    }
}

TEST_F(UIFixture, NestedRectsResolveThroughTheParentChainAtTheCanvasScale) {
    world.setScreenSize(2560, 1440); // scale 2
    // Scaled by 2 the panel is 800x400 and its top right corner is the screen's, so its left edge
    // is at 2560 - 800 = 1760. The child hangs from the panel's top left corner, 20 pixels in and
    // 20 down, which puts it at (1780, 20).
    GameObject* panel = element(nullptr, {0, 0}, {400, 200}, {1, 1}, {1, 1});
    panel->getComponent<RectLayout>()->pivot = {1, 1};
    GameObject* child = element(panel, {10, -10}, {100, 50}, {0, 1}, {0, 1});
    child->getComponent<RectLayout>()->pivot = {0, 1};
    frame();
    Rect r = child->getComponent<RectLayout>()->screenRect;
    EXPECT_FLOAT_EQ(r.x, 2560 - 800 + 20);
    EXPECT_FLOAT_EQ(r.y, 20);
    EXPECT_FLOAT_EQ(r.w, 200);
    EXPECT_FLOAT_EQ(r.h, 100);
}

TEST_F(UIFixture, TheTopmostTargetIsHitAndInactiveOrNonTargetsAreSkipped) {
    GameObject* back = element(nullptr, {0, 0}, {400, 400});
    back->addComponent<UIImage>();
    GameObject* front = element(nullptr, {0, 0}, {100, 100});
    front->addComponent<UIImage>();
    GameObject* label = element(nullptr, {0, 0}, {60, 60});
    label->addComponent<UIText>()->text = "hi"; // text is not a target
    GameObject* glass = element(nullptr, {0, 0}, {80, 80});
    glass->addComponent<UIImage>()->raycastTarget = false;
    GameObject* hidden = element(nullptr, {0, 0}, {50, 50});
    hidden->addComponent<UIImage>();
    hidden->setActive(false);
    // The hit tests below read the resolved rects, so the layout has to run after the elements are
    // made, and again after the canvas is switched off.
    scene.load();
    ui.layoutNow();
    // The centre lies inside all five elements. The hidden one is inactive, the glass refuses
    // raycasts and the label is text, so the search falls through to `front`.
    EXPECT_EQ(ui.hitTest({640, 360}), front);
    // 120 pixels to the right is past the front's half width of 50 but within the back's 200; 250
    // is past both.
    EXPECT_EQ(ui.hitTest({640 + 120, 360}), back);
    EXPECT_EQ(ui.hitTest({640 + 250, 360}), nullptr);
    canvas->setActive(false);
    ui.layoutNow();
    EXPECT_EQ(ui.hitTest({640, 360}), nullptr) << "an inactive canvas gets no input";
}

TEST_F(UIFixture, ButtonActsOnReleaseOverItOnly) {
    GameObject* o = element(nullptr, {0, 0}, {200, 100});
    o->addComponent<UIImage>();
    auto* b = o->addComponent<Button>();
    GameObject* caption = element(o, {0, 0}, {150, 50});
    caption->addComponent<UIImage>(); // a child image hit passes the press up to the button
    int clicks = 0;
    b->addListener([&] { ++clicks; });
    scene.load();
    // The button covers 540 to 740 across and 310 to 410 down, so y = 600 is well clear of it.
    const Vec2 centre{640, 360}, outside{640, 600};
    struct Row {
        const char* name;
        Vec2 down, up;
        int clicks;
    };
    // The caption covers the centre too, so each press on the button in this table lands on the
    // child first. The last row ends at (720, 390), outside the caption's half size of 75x25 but
    // inside the button's 100x50: pressing on the child and releasing on the parent is still one
    // click.
    const Row rows[] = {{"tap", centre, centre, 1},
                        {"on the child", centre + Vec2{0, 10}, centre, 1},
                        {"dragged off", centre, outside, 0},
                        {"pressed outside, released on it", outside, centre, 0},
                        {"dragged within", centre, centre + Vec2{80, 30}, 1}};
    for (const Row& r : rows) {
        clicks = 0;
        ui.pointerDown(MOUSE, r.down);
        // The expected state comes from the press height alone: 360 and 370 are on the button, 600
        // is not.
        EXPECT_EQ(b->pressed, r.down.y == centre.y || r.down.y == centre.y + 10) << r.name;
        EXPECT_EQ(clicks, 0) << "nothing happens on press: " << r.name;
        ui.pointerMove(MOUSE, r.up);
        ui.pointerUp(MOUSE, r.up);
        EXPECT_EQ(clicks, r.clicks) << r.name;
        // The pressed state has to clear wherever the release falls, or a drag off the button
        // would leave it looking held.
        EXPECT_FALSE(b->pressed) << r.name;
    }
    b->interactable = false;
    clicks = 0;
    tap(centre);
    EXPECT_EQ(clicks, 0) << "not interactable";
    b->interactable = true;
    // A call from code runs the listeners with no pointer involved.
    b->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UIFixture, PointerListenersGetDownAndUpOnTheirElement) {
    GameObject* o = element(nullptr, {0, 0}, {200, 100});
    auto* rec = o->addComponent<Recorder>();
    // Covers 890 to 990 across, so the release at x = 940 is over it while the press belongs to
    // the first element.
    GameObject* other = element(nullptr, {300, 0}, {100, 100});
    auto* rec2 = other->addComponent<Recorder>();
    scene.load();
    ui.pointerDown(MOUSE, {640, 360});
    EXPECT_EQ(rec->downs, 1);
    EXPECT_EQ(rec->ups, 0);
    ui.pointerUp(MOUSE, {940, 360}); // released over the other one: the pressed one hears it
    EXPECT_EQ(rec->ups, 1);
    EXPECT_EQ(rec2->downs + rec2->ups, 0);
    o->setActive(false);
    tap({640, 360});
    EXPECT_EQ(rec->downs, 1) << "inactive: no events";
}

TEST_F(UIFixture, JoystickFollowsTheFingerWithinTheBaseAndResets) {
    GameObject* area = element(nullptr, {0, 0}, {0, 0}, {0, 0}, {0.5f, 1}); // left half
    auto* joy = area->addComponent<Joystick>();
    // The joystick is handed neither the base nor the stick; they are known to it as children of
    // its area. The base is 200 wide, so its radius at scale 1 is 100 pixels, the distance that
    // means full deflection.
    GameObject* base = element(area, {150, 150}, {200, 200}, {0, 0}, {0, 0});
    GameObject* stick = element(area, {150, 150}, {80, 80}, {0, 0}, {0, 0});
    scene.load();
    // Input is one object shared by all tests in the process. Registering lets getAxisRaw answer
    // from the joystick, and zeroed raw axes keep the keyboard's part out of the values.
    Input::get().registerJoystick(joy);
    Input::get().setRawAxes(0, 0);
    ui.layoutNow();
    const Vec2 start = base->getComponent<RectLayout>()->anchoredPosition;

    const Vec2 touch{400, 300};
    ui.pointerDown(7, touch);
    // The press changes the base's anchored position; its screenRect follows with the layout.
    ui.layoutNow();
    EXPECT_TRUE(joy->held);
    Vec2 c = base->getComponent<RectLayout>()->screenRect.centre();
    EXPECT_NEAR(c.x, touch.x, 1e-3) << "the base appears under the finger";
    EXPECT_NEAR(c.y, touch.y, 1e-3);
    struct Row {
        Vec2 move;
        float h, v;
    };
    // Each move is measured from the touch, divided by the radius of 100 and flipped in y. (-60,
    // 80) is exactly 100 long and gives (-0.6, -0.8); (300, 400) is 500 long, so it is cut to the
    // radius with its direction kept, giving (0.6, -0.8).
    const Row rows[] = {{{50, 0}, 0.5f, 0},
                        {{0, -100}, 0, 1},
                        {{300, 0}, 1, 0},
                        {{-60, 80}, -0.6f, -0.8f},
                        {{300, 400}, 0.6f, -0.8f}};
    for (const Row& r : rows) {
        ui.pointerMove(7, touch + r.move);
        EXPECT_NEAR(joy->horizontal, r.h, 1e-4) << r.move.x << "," << r.move.y;
        EXPECT_NEAR(joy->vertical, r.v, 1e-4) << r.move.x << "," << r.move.y;
        EXPECT_NEAR(Input::get().getAxisRaw("Horizontal"), r.h, 1e-4);
        Vec2 s = stick->getComponent<RectLayout>()->screenRect.centre() - touch;
        EXPECT_LE(s.length(), 100.0f + 1e-3f) << "the stick stays within the base";
    }
    ui.pointerUp(7, touch);
    EXPECT_FALSE(joy->held);
    EXPECT_EQ(joy->horizontal, 0);
    EXPECT_EQ(base->getComponent<RectLayout>()->anchoredPosition, start);
    // Idle joystick: the keyboard answers.
    Input::get().setRawAxes(-1, 0);
    EXPECT_EQ(Input::get().getAxisRaw("Horizontal"), -1);
    joy->setAxisValues(0.25f, 0);
    EXPECT_EQ(Input::get().getAxisRaw("Horizontal"), 0.25f) << "a value set by the game answers";
    // Clears the value just set, so that the press on the right half starts from an idle joystick.
    joy->reset();
    ui.pointerDown(8, {1000, 300}); // the right half is not the joystick's
    EXPECT_FALSE(joy->held);
    ui.pointerUp(8, {1000, 300});
    // The joystick dies with this test's scene while Input lives on, so the registration is
    // dropped here before other tests use it.
    Input::get().registerJoystick(nullptr);
    Input::get().reset();
}

TEST_F(UIFixture, AFixedJoystickKeepsItsBaseAndSteersFromThePress) {
    GameObject* area = element(nullptr, {0, 0}, {0, 0}, {0, 0}, {0.5f, 1});
    auto* joy = area->addComponent<Joystick>();
    joy->floating = false;
    GameObject* base = element(area, {150, 150}, {200, 200}, {0, 0}, {0, 0});
    GameObject* stick = element(area, {150, 150}, {80, 80}, {0, 0}, {0, 0});
    scene.load();
    ui.layoutNow();
    auto* baseLayout = base->getComponent<RectLayout>();
    const Vec2 centre = baseLayout->screenRect.centre(); // (150, 570)
    struct Row {
        // Both are offsets from the base's centre, not from each other.
        Vec2 press, move;
        float h, v; // at the press, before any move
        float mh, mv;
    };
    // In the first row the press 50 to the right steers at 0.5, and the move to 100 straight above
    // the centre gives (0, 1). Measured from the press it would have left a horizontal part of
    // -0.5. The second row shows the clamp, from 100 and from 300 pixels away alike.
    const Row rows[] = {
        {{50, 0}, {0, -100}, 0.5f, 0, 0, 1},
        {{-100, 0}, {-300, 0}, -1, 0, -1, 0},
        {{0, 0}, {60, 80}, 0, 0, 0.6f, -0.8f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "press at " << r.press.x << "," << r.press.y);
        ui.pointerDown(7, centre + r.press);
        ui.layoutNow();
        EXPECT_TRUE(joy->held);
        EXPECT_NEAR(joy->horizontal, r.h, 1e-4) << "steering from the press itself";
        EXPECT_NEAR(joy->vertical, r.v, 1e-4);
        EXPECT_NEAR(baseLayout->screenRect.centre().x, centre.x, 1e-3) << "the base stays";
        EXPECT_NEAR(baseLayout->screenRect.centre().y, centre.y, 1e-3);
        ui.pointerMove(7, centre + r.move);
        EXPECT_NEAR(joy->horizontal, r.mh, 1e-4);
        EXPECT_NEAR(joy->vertical, r.mv, 1e-4);
        ui.pointerUp(7, centre + r.move);
        EXPECT_EQ(joy->horizontal, 0);
        EXPECT_EQ(stick->getComponent<RectLayout>()->anchoredPosition, (Vec2{150, 150}));
    }

    // Moved by a new layout, the rest is where it now sits.
    baseLayout->anchoredPosition = {300, 150};
    stick->getComponent<RectLayout>()->anchoredPosition = {300, 150};
    // Takes the positions just set as the ones a release returns to, replacing (150, 150).
    joy->rememberRest();
    joy->floating = true;
    ui.layoutNow();
    ui.pointerDown(7, {500, 300});
    // At rest the base's centre is at (300, 570), away from the touch at (500, 300), so a floating
    // base has to move to reach it.
    EXPECT_NE(baseLayout->anchoredPosition, (Vec2{300, 150})) << "floating: the base came to the finger";
    ui.pointerUp(7, {500, 300});
    EXPECT_EQ(baseLayout->anchoredPosition, (Vec2{300, 150}));
    EXPECT_EQ(stick->getComponent<RectLayout>()->anchoredPosition, (Vec2{300, 150}));
}

TEST_F(UIFixture, JoystickAndBoostHeldByTwoFingersAtOnce) {
    GameObject* area = element(nullptr, {0, 0}, {0, 0}, {0, 0}, {0.5f, 1});
    auto* joy = area->addComponent<Joystick>();
    element(area, {150, 150}, {200, 200}, {0, 0}, {0, 0});
    element(area, {150, 150}, {80, 80}, {0, 0}, {0, 0});
    GameObject* boostObj = element(nullptr, {-100, 100}, {120, 120}, {1, 0}, {1, 0});
    auto* boost = boostObj->addComponent<BoostButtonControl>();
    scene.load();
    Input::get().registerBoostButton(boost);
    // The boost button hangs from the bottom right corner: 1280 - 100 = 1180 and 720 - 100 = 620.
    const Vec2 boostAt{1180, 620};
    ui.pointerDown(1, {300, 400});
    ui.pointerDown(2, boostAt);
    EXPECT_TRUE(joy->held);
    EXPECT_TRUE(boost->pressed);
    EXPECT_TRUE(Input::get().getButton("Boost"));
    // 100 pixels right of the press is the full radius, hence 1. The joystick keeps the id of the
    // finger that took it and ignores the others.
    ui.pointerMove(1, {400, 400});
    EXPECT_NEAR(joy->horizontal, 1, 1e-4);
    ui.pointerMove(2, boostAt + Vec2{5, 5}); // the boost finger moving does not steer
    EXPECT_NEAR(joy->horizontal, 1, 1e-4);
    ui.pointerUp(2, boostAt);
    EXPECT_FALSE(boost->pressed);
    EXPECT_FALSE(Input::get().getButton("Boost"));
    EXPECT_TRUE(joy->held) << "the other finger still steers";
    // Had the third finger taken over, the base would have jumped to it and the axis dropped to 0.
    ui.pointerDown(3, {100, 100}); // a third finger on the held joystick does nothing
    EXPECT_NEAR(joy->horizontal, 1, 1e-4);
    // Fingers 1 and 3 are still down here; cancelling lets go of what they held without any
    // release arriving.
    ui.cancelPointers();
    EXPECT_FALSE(joy->held);
    boostObj->setActive(false);
    EXPECT_FALSE(boost->pressed);
    scene.destroy(boostObj);
    // The registration is looked at after a full step, so this promises nothing about the moment
    // between destroy and the next frame.
    frame();
    EXPECT_EQ(Input::get().boostButton(), nullptr) << "a destroyed control is forgotten";
    Input::get().reset();
}

TEST_F(UIFixture, InputFieldTakesFocusByClickAndEditsWithinItsLimit) {
    GameObject* o = element(nullptr, {0, 0}, {400, 60});
    o->addComponent<UIImage>();
    auto* f = o->addComponent<InputField>();
    // The limit counts characters and not bytes: the text reached below is 5 characters in 8
    // bytes.
    f->characterLimit = 5;
    f->placeholder = "Your name";
    std::string ended;
    f->onEndEdit = [&](const std::string& t) { ended = t; };
    scene.load();
    EXPECT_FALSE(ui.wantsKeyboard());
    tap({640, 360});
    ASSERT_TRUE(f->focused);
    EXPECT_TRUE(ui.wantsKeyboard());
    ui.textInput("Zo\xC3\xAB");      // Zoë: 3 characters, 4 bytes
    ui.textInput("\xE2\x9C\x93xyz"); // check mark then xyz: only 2 fit
    EXPECT_EQ(f->text(), "Zo\xC3\xAB\xE2\x9C\x93x");
    EXPECT_EQ(utf8::count(f->text()), 5u);
    // The caret starts after the x. Backspace removes the x, Left steps over the whole three-byte
    // check mark, and the second Backspace takes both bytes of the ë. The caret is then between
    // "o" and the check mark, which is where the "!" goes in.
    ui.editKey(EditKey::Backspace);
    ui.editKey(EditKey::Left);
    ui.editKey(EditKey::Backspace); // removes the ë
    EXPECT_EQ(f->text(), "Zo\xE2\x9C\x93");
    ui.textInput("\xFF!"); // invalid byte dropped
    EXPECT_EQ(f->text(), "Zo!\xE2\x9C\x93");
    // The field covers y from 330 to 390, so this tap misses it; losing focus is what calls
    // onEndEdit with the final text.
    tap({640, 100}); // elsewhere: focus leaves
    EXPECT_FALSE(f->focused);
    EXPECT_EQ(ended, f->text());
    ui.textInput("q");
    EXPECT_EQ(f->text(), "Zo!\xE2\x9C\x93") << "no typing without focus";
    // Setting the text from code works without focus but goes through the same limit and the same
    // UTF-8 check as typing.
    f->setText("abcdefgh");
    EXPECT_EQ(f->text(), "abcde");
    // C3 opens a two-byte character but "(" cannot continue it, so the lone byte is dropped and
    // the "(" kept.
    f->setText("a\xC3(b");
    EXPECT_EQ(f->text(), "a(b");
}

TEST(Utf8, ValidSequencesOnly) {
    struct Row {
        const char* in;
        // Counted in characters, with 0 for no limit: the limit of 1 keeps both bytes of the first
        // é.
        size_t limit;
        const char* out;
    };
    const Row rows[] = {
        {"abc", 0, "abc"},
        {"abc", 2, "ab"},
        {"\xC3\xA9\xC3\xA9", 1, "\xC3\xA9"},
        {"\xC0\xAF", 0, ""},       // overlong
        {"\xED\xA0\x80x", 0, "x"}, // surrogate
        {"\xF0\x9F\x98\x80!", 0, "\xF0\x9F\x98\x80!"},
        {"\xE2\x9C", 0, ""}, // cut short
    };
    for (const Row& r : rows) {
        // appendValid adds to what the string already holds, so each row needs an empty one.
        std::string out;
        utf8::appendValid(out, r.in, r.limit);
        EXPECT_EQ(out, r.out) << r.in;
    }
}
