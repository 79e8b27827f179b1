// The two button behaviours of the menus: the pulse and the held-pointer flag.

#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/Scene.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"
#include "widgets/ButtonAnim.h"
#include "widgets/UIButtonInputer.h"

using namespace vl;

namespace {

// Exact binary steps: 0.25 per second over frames of 0.125 s moves the scale by 1/32.
constexpr float kDt = 0.125f;
constexpr float kSpeed = 0.25f;

TEST(ButtonAnim, PulsesBetweenTheElementsScaleAndTheUpperLimit) {
    enum class Op { Frame, Hide, Show };
    struct Step {
        Op op;
        float x; // the element's x (and y) scale afterwards
    };
    struct Case {
        const char* title;
        float ownScale;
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
        Scene scene;
        GameObject* button = scene.createObject("PlayButton");
        button->localScale = {c.ownScale, c.ownScale, 1};
        auto* anim = button->addComponent<ButtonAnim>();
        anim->speed = kSpeed;
        anim->maxScale = c.maxScale;
        scene.load();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.op) {
            case Op::Frame:
                scene.step(kDt);
                break;
            case Op::Hide:
                button->setActive(false);
                break;
            case Op::Show:
                button->setActive(true);
                break;
            }
            EXPECT_EQ(button->localScale, (Vec3{s.x, s.x, 1})) << "step " << i;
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
    constexpr float step = 0.2f * dt;
    for (int i = 0; i < 30; ++i)
        scene.step(dt);
    EXPECT_NEAR(button->localScale.x, 1.1f, step);
    for (int i = 0; i < 240; ++i) {
        scene.step(dt);
        ASSERT_GE(button->localScale.x, 1.0f - step) << "frame " << i;
        ASSERT_LE(button->localScale.x, 1.1f + step) << "frame " << i;
    }
}

// A button with the flag, and another element beside it, on a headless canvas.
struct InputerScene {
    Scene scene;
    RenderWorld world{scene, 1280, 720};
    UISystem ui{scene, world};
    UIButtonInputer* inputer = nullptr;
    static constexpr std::int64_t kFinger = 3;

    InputerScene() {
        GameObject* canvas = scene.createObject("Canvas");
        canvas->addComponent<Canvas>();
        inputer = element(canvas, {0, 0})->addComponent<UIButtonInputer>();
        inputer->gameObject()->addComponent<Button>();
        element(canvas, {400, 0})->addComponent<Button>();
        scene.load();
    }
    GameObject* element(GameObject* canvas, Vec2 at) {
        GameObject* o = scene.createObject("Element", canvas);
        auto* r = o->addComponent<RectLayout>();
        r->anchoredPosition = at;
        r->sizeDelta = {200, 100};
        return o;
    }
};

TEST(UIButtonInputer, IsPressedFromAPressOnItUntilTheRelease) {
    constexpr Vec2 on{640, 360}, beside{1040, 360}, nowhere{100, 100};
    struct Event {
        bool down;
        Vec2 at;
    };
    struct Case {
        const char* title;
        std::vector<Event> events;
        bool pressed;
    } cases[] = {
        {"a press and its release", {{true, on}, {false, on}}, false},
        {"a press held", {{true, on}}, true},
        {"released away from it", {{true, on}, {false, nowhere}}, false},
        {"a press on another element", {{true, beside}, {false, on}}, false},
        {"a press on nothing", {{true, nowhere}}, false},
        {"a second press held", {{true, on}, {false, on}, {true, on}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        InputerScene s;
        for (const Event& e : c.events) {
            if (e.down)
                s.ui.pointerDown(InputerScene::kFinger, e.at);
            else
                s.ui.pointerUp(InputerScene::kFinger, e.at);
        }
        EXPECT_EQ(s.inputer->isPressed, c.pressed);
    }
}

} // namespace
