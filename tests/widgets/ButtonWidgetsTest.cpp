// The two button behaviours of the menus: the pulse and the held-pointer flag.

#include <gtest/gtest.h>

#include <vector>

#include "app/Game.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"
#include "widgets/ButtonAnim.h"
#include "widgets/UIButtonInputer.h"

using namespace vl;

namespace {

// Exact binary steps: 0.25 per second over frames of 0.125 s moves the scale by 1/32.
constexpr float DT = 0.125f;
constexpr float SPEED = 0.25f;

// A frame either moves the scale by one step or turns: if the scale has already reached the limit
// it is heading for, the frame is spent changing direction. In the first case four steps of 1/32
// lead from 1 to 1.125, the fifth frame turns, eight steps lead down to 0.875, and another frame
// turns again.
TEST(ButtonAnim, PulsesBetweenTheElementsScaleAndTheUpperLimit) {
    enum class Op { Frame, Hide, Show };
    struct Step {
        Op op;
        // Compared right after the operation, so for Hide and Show it is the scale before any
        // further frame.
        float x; // the element's x (and y) scale afterwards
    };
    struct Case {
        const char* title;
        // Set on the element before the component is added; it becomes the lower limit, but the
        // pulse itself starts from 1, not from here.
        float ownScale;
        // Reached or passed, this turns the pulse. With 1.05 the scale 1.03125 is still below, so
        // one more step goes to 1.0625 before the turn. With 0.9 and an own scale of 1, the scale
        // is at or past both limits, so it turns every frame and never moves.
        float maxScale;
        std::vector<Step> steps;
    } cases[] = {
        {"an element of scale 0.875 pulses from 1 up to the limit and down to 0.875",
         0.875f,
         1.125f,
         {{Op::Frame, 1.03125f},
          {Op::Frame, 1.0625f},
          {Op::Frame, 1.09375f},
          {Op::Frame, 1.125f},
          {Op::Frame, 1.125f}, // the turn leaves the scale where it is
          {Op::Frame, 1.09375f},
          {Op::Frame, 1.0625f},
          {Op::Frame, 1.03125f},
          {Op::Frame, 1.0f},
          {Op::Frame, 0.96875f},
          {Op::Frame, 0.9375f},
          {Op::Frame, 0.90625f},
          {Op::Frame, 0.875f},
          {Op::Frame, 0.875f},
          {Op::Frame, 0.90625f}}},
        {"the limit is passed by up to one step before the turn",
         1.0f,
         1.05f,
         {{Op::Frame, 1.03125f}, {Op::Frame, 1.0625f}, {Op::Frame, 1.0625f}, {Op::Frame, 1.03125f}}},
        {"hidden mid-rise: back to 1 at once, and the rise starts again from 1",
         1.0f,
         1.125f,
         {{Op::Frame, 1.03125f},
          {Op::Frame, 1.0625f},
          {Op::Hide, 1.0f},
          {Op::Frame, 1.0f},
          {Op::Show, 1.0f},
          {Op::Frame, 1.03125f}}},
        {"hidden while shrinking: shown again it rises",
         1.0f,
         1.0625f,
         {{Op::Frame, 1.03125f},
          {Op::Frame, 1.0625f},
          {Op::Frame, 1.0625f},
          {Op::Frame, 1.03125f},
          {Op::Hide, 1.0f},
          {Op::Show, 1.0f},
          {Op::Frame, 1.03125f}}},
        {"a limit of 1 turns the first frame downward without growing",
         0.875f,
         1.0f,
         {{Op::Frame, 1.0f}, {Op::Frame, 0.96875f}, {Op::Frame, 0.9375f}}},
        {"a limit below the element's scale only turns, frame after frame",
         1.0f,
         0.9f,
         {{Op::Frame, 1.0f}, {Op::Frame, 1.0f}, {Op::Frame, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new scene for each case, so neither the direction nor the scale carries over.
        Scene scene;
        GameObject* button = scene.createObject("PlayButton");
        button->setLocalScale({c.ownScale, c.ownScale, 1});
        auto* anim = button->addComponent<ButtonAnim>();
        anim->speed = SPEED;
        anim->maxScale = c.maxScale;
        // Loading shows the button and starts the pulse, so the scale, speed and limit are in
        // place before it.
        scene.load();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.op) {
            case Op::Frame:
                scene.step(DT);
                break;
            case Op::Hide:
                // Hiding resets the scale within the call and not on the next frame. It also
                // resets the direction: the case hidden while shrinking goes up to 1.03125 when
                // shown again.
                button->setActive(false);
                break;
            case Op::Show:
                button->setActive(true);
                break;
            }
            // Exact equality works because 1/32 and the scales reached through it have exact float
            // values. The z scale stays 1 throughout.
            EXPECT_EQ(button->localScale(), (Vec3{s.x, s.x, 1})) << "step " << i;
        }
        EXPECT_EQ(anim->minScale, c.ownScale) << "the lower limit is the element's own scale";
    }
}

TEST(ButtonAnim, WithTheDefaultsAHalfCycleLastsHalfASecond) {
    Scene scene;
    GameObject* button = scene.createObject("BiggerStart");
    auto* anim = button->addComponent<ButtonAnim>();
    EXPECT_EQ(anim->speed, 0.2f);
    EXPECT_EQ(anim->maxScale, 1.1f);
    EXPECT_FALSE(anim->isActive) << "until shown";
    scene.load();
    EXPECT_TRUE(anim->isActive);
    EXPECT_TRUE(anim->isRising);

    constexpr float dt = 1.0f / 60;
    // The scale moves by 0.2 / 60, about 0.0033, per frame. The rise from 1 to 1.1 at 0.2 per
    // second takes 0.5 s, or 30 frames.
    constexpr float step = 0.2f * dt;
    for (int i = 0; i < 30; ++i)
        scene.step(dt);
    // 1/60 has no exact float value, so the sum after 30 frames may be slightly off 1.1; one step
    // is the room allowed.
    EXPECT_NEAR(button->localScale().x, 1.1f, step);
    // Four more seconds, roughly four full cycles, watch for drift: the scale may overshoot a
    // limit by one step, but the overshoot must not build up from cycle to cycle.
    for (int i = 0; i < 240; ++i) {
        scene.step(dt);
        ASSERT_GE(button->localScale().x, 1.0f - step) << "frame " << i;
        ASSERT_LE(button->localScale().x, 1.1f + step) << "frame " << i;
    }
}

// A button with the flag on a panel, and another element beside it, on a headless
// canvas. The button's click may hide its own panel, as the play button hides the
// records screen.
struct InputerScene {
    Scene scene;
    RenderWorld world{scene, 1280, 720};
    UISystem ui{scene, world};
    GameObject* panel = nullptr;
    UIButtonInputer* inputer = nullptr;
    int clicks = 0;
    // An id of its own for a finger, used for both the press and the release: a release is matched
    // to its press by id.
    static constexpr std::int64_t FINGER = 3;

    explicit InputerScene(bool clickHidesPanel = false) {
        GameObject* canvas = scene.createObject("Canvas");
        canvas->addComponent<Canvas>();
        // The panel has no RectLayout, yet its child is still placed against the canvas, so offset
        // {0, 0} is the screen's centre.
        panel = scene.createObject("Panel", canvas);
        inputer = element(panel, {0, 0})->addComponent<UIButtonInputer>();
        auto* button = inputer->gameObject()->addComponent<Button>();
        // The listener keeps `this`, so the object must stay where it was built. It runs inside
        // pointerUp, which means the panel can go inactive while the release is still being
        // handled.
        button->addListener([this, clickHidesPanel] {
            ++clicks;
            if (clickHidesPanel) panel->setActive(false);
        });
        // Its centre is at 640 + 400 = 1040, and at 200 wide it begins at 940, well clear of the
        // first button's right edge at 740.
        element(canvas, {400, 0})->addComponent<Button>();
        scene.load();
    }
    GameObject* element(GameObject* parent, Vec2 at) {
        GameObject* o = scene.createObject("Element", parent);
        auto* r = o->addComponent<RectLayout>();
        r->anchoredPosition = at;
        r->sizeDelta = {200, 100};
        return o;
    }
};

TEST(UIButtonInputer, IsPressedFromAPressOnItUntilTheRelease) {
    // The first two are the centres of the two buttons; the third lies over neither, so a press
    // there has no receiver.
    constexpr Vec2 on{640, 360}, beside{1040, 360}, nowhere{100, 100};
    struct Event {
        bool down;
        Vec2 at;
    };
    struct Case {
        const char* title;
        bool clickHidesPanel;
        std::vector<Event> events;
        // The flag and the click count are read once, after the last event of the case.
        bool pressed;
        int clicks;
    } cases[] = {
        {"a press and its release", false, {{true, on}, {false, on}}, false, 1},
        {"a press held", false, {{true, on}}, true, 0},
        {"released away from it", false, {{true, on}, {false, nowhere}}, false, 0},
        {"a press on another element", false, {{true, beside}, {false, on}}, false, 0},
        {"a press on nothing", false, {{true, nowhere}}, false, 0},
        {"a second press held", false, {{true, on}, {false, on}, {true, on}}, true, 1},
        {"a click that hides its own panel", true, {{true, on}, {false, on}}, false, 1},
        {"released away, the panel stays", true, {{true, on}, {false, nowhere}}, false, 0},
    };
    // The flag follows the press and not the click: a release elsewhere clears it with no click
    // counted, and a release on the button after a press beside it neither sets the flag nor
    // clicks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        InputerScene s(c.clickHidesPanel);
        for (const Event& e : c.events) {
            if (e.down)
                s.ui.pointerDown(InputerScene::FINGER, e.at);
            else
                s.ui.pointerUp(InputerScene::FINGER, e.at);
        }
        EXPECT_EQ(s.inputer->isPressed, c.pressed);
        EXPECT_EQ(s.clicks, c.clicks);
        // The panel may go only when the case asks for it and a click really happened; a release
        // away from the button leaves it shown.
        EXPECT_EQ(s.panel->activeSelf(), !(c.clickHidesPanel && c.clicks > 0));
    }
}

// The game's own play and bigger-start buttons: a click hides the records screen
// the button sits on, and the flag must still let go.
TEST(UIButtonInputer, TheGamesStartButtonsLetGoAfterAClickThatHidesTheirScreen) {
    enum class Which { Play, BiggerStart };
    // Each button gets a game of its own, because the click starts the match and leaves the
    // records screen behind.
    for (const Which which : {Which::Play, Which::BiggerStart}) {
        SCOPED_TRACE(which == Which::Play ? "play" : "bigger start");
        GameOptions opt;
        opt.assetsDir = VL_ASSETS_DIR;
        std::string error;
        auto game = Game::create(opt, error);
        ASSERT_TRUE(game) << error;
        // Driven by hand over the game's scene and render world, so the presses go through hit
        // testing to the real buttons.
        UISystem ui(*game->scene, *game->render);
        // Read after Game::create, which is what puts a manager there for this game.
        GameManager* gm = GameManager::Instance;
        game->step(1.0f / 60);
        ASSERT_TRUE(gm->deadScene->activeSelf()) << "the records screen comes first";
        // Under the how-to card of a first launch, closed as a new player closes it.
        ui.layoutNow();
        const Vec2 gotIt =
            game->refs.howToCloseButton->gameObject()->getComponent<RectLayout>()->screenRect.centre();
        ui.pointerDown(UIEventSink::MOUSE_POINTER, gotIt);
        ui.pointerUp(UIEventSink::MOUSE_POINTER, gotIt);
        // An assertion that stops the test here: with the card still open, the presses below could
        // land on it instead of the button.
        ASSERT_FALSE(gm->tutorialScene->activeInHierarchy());
        Button* button = which == Which::Play ? game->refs.playButton : game->refs.biggerStartButton;
        if (which == Which::BiggerStart) {
            // Offered as the records screen offers it after a match.
            gm->startBiggerArea->setActive(true);
            gm->defaultPlayButton->setActive(false);
        }
        auto* inputer = button->gameObject()->getComponent<UIButtonInputer>();
        ASSERT_NE(inputer, nullptr);
        // Switching the buttons changes what is on screen, so the rects are resolved again before
        // the centre is taken.
        ui.layoutNow();
        const Vec2 at = button->gameObject()->getComponent<RectLayout>()->screenRect.centre();
        // Makes sure nothing covers the button at that point; otherwise a failure below would say
        // nothing about the flag.
        ASSERT_EQ(ui.receiverAt(at), button->gameObject());

        ui.pointerDown(UIEventSink::MOUSE_POINTER, at);
        EXPECT_TRUE(inputer->isPressed);
        // The click runs within this call and hides the screen the button is on, so the flag has
        // to be cleared even though its element is no longer active in the scene.
        ui.pointerUp(UIEventSink::MOUSE_POINTER, at);
        EXPECT_FALSE(gm->deadScene->activeSelf()) << "the click started the match";
        EXPECT_TRUE(game->refs.player->gameObject()->activeSelf());
        EXPECT_FALSE(inputer->isPressed);
    }
}

} // namespace
