// SDL events through the adapter into Input and the UI, and the window's own keys.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/input/Input.h"
#include "platform/input/SdlInput.h"
#include "platform/render/Window.h"

using namespace vl;

namespace {

// Hand-made SDL events go through the SdlInput adapter, and the tests read the result from Input
// (axes, buttons, pointer) and from a fake UI that logs what it hears. Input tells two things
// apart: held state, which lasts until a release or a loss of focus, and edges such as pointerDown
// or submitPressed, which the next beginFrame clears. So the tests call beginFrame wherever a new
// frame matters. One test uses a real hidden Window and SDL's own queue instead, to check what the
// window keeps to itself before the adapter sees it.
SDL_Event keyEvent(SDL_Keycode k, bool down, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}
// With the default which of 0 the event counts as a real mouse; SDL_TOUCH_MOUSEID marks the copy
// SDL makes of a touch.
SDL_Event mouseButton(bool down, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}
// x and y are fractions of the window, as SDL reports touches, not pixels: at 1280x720, (0.25,
// 0.5) is pixel (320, 360).
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
// v covers the full signed 16-bit range, and SDL's stick y grows downwards.
SDL_Event padAxis(Uint8 axis, Sint16 v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = v;
    return e;
}
// Only the event type tells a press from a release here; the state field stays zero in both.
SDL_Event padButton(Uint8 b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = b;
    return e;
}

// Records what the UI would hear.
struct FakeUI : UIEventSink {
    std::vector<std::string> log;
    // Answers wantsKeyboard, so a test flips it to act as if a text field had gained or lost
    // focus.
    bool typing = false;
    void pointerDown(std::int64_t id, Vec2 p) override {
        log.push_back("down " + std::to_string(id) + at(p));
    }
    void pointerMove(std::int64_t id, Vec2 p) override {
        log.push_back("move " + std::to_string(id) + at(p));
    }
    void pointerUp(std::int64_t id, Vec2 p) override { log.push_back("up " + std::to_string(id) + at(p)); }
    void cancelPointers() override { log.push_back("cancel"); }
    bool wantsKeyboard() const override { return typing; }
    void textInput(std::string_view t) override { log.push_back("text " + std::string(t)); }
    void editKey(EditKey k) override { log.push_back("key " + std::to_string(int(k))); }
    // The casts drop fractions, so log entries compare as whole pixels.
    static std::string at(Vec2 p) { return " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
};

struct InputFixture : ::testing::Test {
    Input input;
    FakeUI ui;
    // Declared after input and ui because it is built from both, and members are initialised in
    // declaration order.
    SdlInput router{input, &ui};
    // Every event fed this way is read against a 1280x720 screen, which the expected touch pixels
    // rely on.
    void feed(const SDL_Event& e) { router.handleEvent(e, 1280, 720); }
};

} // namespace

TEST_F(InputFixture, KeysGiveAxesAndOppositeKeysCancel) {
    struct Row {
        std::vector<SDL_Keycode> held;
        float h, v;
    };
    // Letters and arrows feed the same two axes. A and D together give 0 rather than the last one
    // pressed, and Q is bound to neither axis.
    const Row rows[] = {
        {{}, 0, 0},
        {{SDLK_a}, -1, 0},
        {{SDLK_RIGHT}, 1, 0},
        {{SDLK_w}, 0, 1},
        {{SDLK_DOWN}, 0, -1},
        {{SDLK_a, SDLK_d}, 0, 0},
        {{SDLK_d, SDLK_w}, 1, 1},
        {{SDLK_LEFT, SDLK_s}, -1, -1},
        {{SDLK_q}, 0, 0},
    };
    for (const Row& r : rows) {
        for (SDL_Keycode k : r.held)
            feed(keyEvent(k, true));
        EXPECT_EQ(input.getAxisRaw("Horizontal"), r.h) << r.held.size();
        EXPECT_EQ(input.getAxisRaw("Vertical"), r.v) << r.held.size();
        // All rows share one Input, so each key has to be let go or it would steer the next row
        // too.
        for (SDL_Keycode k : r.held)
            feed(keyEvent(k, false));
        EXPECT_EQ(input.getAxisRaw("Horizontal"), 0);
    }
    // An axis name that nothing feeds reads as 0.
    EXPECT_EQ(input.getAxisRaw("Jump"), 0);
}

TEST_F(InputFixture, BoostComesFromSpaceLeftShiftOrGamepadA) {
    struct Row {
        const char* name;
        SDL_Event down, up;
    };
    const Row rows[] = {
        {"space", keyEvent(SDLK_SPACE, true), keyEvent(SDLK_SPACE, false)},
        {"left shift", keyEvent(SDLK_LSHIFT, true), keyEvent(SDLK_LSHIFT, false)},
        {"pad A", padButton(SDL_CONTROLLER_BUTTON_A, true), padButton(SDL_CONTROLLER_BUTTON_A, false)}};
    for (const Row& r : rows) {
        // From the second row on, this also proves that the release of the row before ended the
        // boost.
        EXPECT_FALSE(input.getButton("Boost")) << r.name;
        feed(r.down);
        EXPECT_TRUE(input.getButton("Boost")) << r.name;
        EXPECT_FALSE(input.getButton("Fire1")) << r.name;
        feed(r.up);
    }
    feed(keyEvent(SDLK_RSHIFT, true));
    EXPECT_FALSE(input.getButton("Boost")) << "right shift is not a boost key";
}

TEST_F(InputFixture, GamepadStickHasADeadZoneAndYUp) {
    struct Row {
        Sint16 x, y;
        float h, v;
    };
    // The dead zone is 0.15 and the rest is stretched back to the full range. 4000 is about 0.12
    // of full travel, so it gives 0; 16384 is about 0.5, so it gives (0.5 - 0.15) / 0.85, about
    // 0.41. A y of -32768 gives +1, since the sign is turned to make up positive.
    const Row rows[] = {{0, 0, 0, 0},       {4000, -4000, 0, 0}, {32767, 0, 1, 0},
                        {-32768, 0, -1, 0}, {0, -32768, 0, 1},   {16384, 0, (0.5f - 0.15f) / 0.85f, 0}};
    for (const Row& r : rows) {
        feed(padAxis(SDL_CONTROLLER_AXIS_LEFTX, r.x));
        feed(padAxis(SDL_CONTROLLER_AXIS_LEFTY, r.y));
        // The tolerance covers the uneven range: 32767 and -32768 both have to count as full
        // travel.
        EXPECT_NEAR(input.getAxisRaw("Horizontal"), r.h, 1e-3) << r.x;
        EXPECT_NEAR(input.getAxisRaw("Vertical"), r.v, 1e-3) << r.y;
    }
    feed(padAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
    feed(keyEvent(SDLK_a, true));
    // Adding the two sources would give 0 here; -1 shows that the key replaces the stick.
    EXPECT_EQ(input.getAxisRaw("Horizontal"), -1) << "a held key wins over the stick";
    feed(keyEvent(SDLK_a, false));
    // No new axis event is sent, so the stick's last value must have been kept while the key
    // overrode it.
    EXPECT_NEAR(input.getAxisRaw("Horizontal"), 1, 1e-3);
}

TEST_F(InputFixture, MouseDrivesThePrimaryPointerWithFrameEdges) {
    input.beginFrame();
    feed(mouseButton(true, 100, 200));
    EXPECT_TRUE(input.pointerDown());
    EXPECT_TRUE(input.pointerHeld());
    EXPECT_EQ(input.pointerPosition(), (Vec2{100, 200}));
    // A new frame clears the press edge but not the hold.
    input.beginFrame();
    EXPECT_FALSE(input.pointerDown());
    EXPECT_TRUE(input.pointerHeld());
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 150;
    move.motion.y = 220;
    feed(move);
    EXPECT_EQ(input.pointerPosition(), (Vec2{150, 220}));
    feed(mouseButton(false, 160, 230));
    EXPECT_TRUE(input.pointerUp());
    EXPECT_FALSE(input.pointerHeld());
    input.beginFrame();
    EXPECT_FALSE(input.pointerUp());
    // A press and release inside one frame show both edges.
    feed(mouseButton(true, 1, 1));
    feed(mouseButton(false, 1, 1));
    // The edges are kept apart from the held state, so a click shorter than a frame is not lost
    // even though nothing is held at its end.
    EXPECT_TRUE(input.pointerDown() && input.pointerUp());
    EXPECT_FALSE(input.pointerHeld());
    // The mouse reaches the UI as pointer -1, apart from the finger ids, which are passed on as
    // they are.
    EXPECT_EQ(ui.log.front(), "down -1 100,200");
}

TEST_F(InputFixture, ATouchCountsOnceAndOnlyTheFirstFingerIsPrimary) {
    input.beginFrame();
    feed(finger(SDL_FINGERDOWN, 3, 0.25f, 0.5f));
    feed(mouseButton(true, 320, 360, SDL_TOUCH_MOUSEID)); // SDL's copy of the touch
    EXPECT_TRUE(input.pointerDown());
    EXPECT_EQ(input.pointerPosition(), (Vec2{320, 360}));
    feed(finger(SDL_FINGERDOWN, 4, 0.9f, 0.9f)); // a second finger: UI only
    EXPECT_EQ(input.pointerPosition(), (Vec2{320, 360}));
    feed(finger(SDL_FINGERMOTION, 4, 0.8f, 0.9f));
    feed(finger(SDL_FINGERUP, 4, 0.8f, 0.9f));
    EXPECT_TRUE(input.pointerHeld()) << "the first finger still holds";
    feed(mouseButton(false, 320, 360, SDL_TOUCH_MOUSEID));
    EXPECT_TRUE(input.pointerHeld()) << "the copied release is ignored too";
    feed(finger(SDL_FINGERUP, 3, 0.25f, 0.5f));
    EXPECT_FALSE(input.pointerHeld());
    // Seven events went in and five come out: both mouse copies are missing, or the UI would hear
    // the same touch twice. The second finger's 0.9 and 0.8 across become 1152 and 1024, and 0.9
    // down becomes 648.
    const std::vector<std::string> expected = {"down 3 320,360", "down 4 1152,648", "move 4 1024,648",
                                               "up 4 1024,648", "up 3 320,360"};
    EXPECT_EQ(ui.log, expected);
}

TEST_F(InputFixture, WhileTypingKeysEditTheFieldAndDoNotSteer) {
    ui.typing = true;
    feed(keyEvent(SDLK_a, true));
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "a");
    feed(t);
    feed(keyEvent(SDLK_BACKSPACE, true));
    feed(keyEvent(SDLK_RETURN, true));
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 0);
    // The key press of "a" leaves no entry, because the letter arrives by the text event; logging
    // both would type it twice. Backspace and Enter carry no text and come as edit keys.
    const std::vector<std::string> expected = {"text a", "key " + std::to_string(int(EditKey::Backspace)),
                                               "key " + std::to_string(int(EditKey::Enter))};
    EXPECT_EQ(ui.log, expected);
    ui.typing = false;
    // The same text event as before, so only the lost focus can explain why it is dropped.
    feed(t);
    EXPECT_EQ(ui.log.size(), expected.size()) << "text without a focused field goes nowhere";
}

TEST_F(InputFixture, LosingFocusLetsEverythingGo) {
    feed(keyEvent(SDLK_d, true));
    feed(keyEvent(SDLK_SPACE, true));
    feed(mouseButton(true, 5, 5));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // No release is ever fed for the two keys or the mouse button, so this one event has to clear
    // them all and tell the UI to drop its pointers.
    feed(e);
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 0);
    EXPECT_FALSE(input.getButton("Boost"));
    EXPECT_FALSE(input.pointerHeld());
    EXPECT_EQ(ui.log.back(), "cancel");
}

TEST_F(InputFixture, HighDpiMousePositionsAreScaledToPixels) {
    // A 640x360 window drawn at 1280x720 pixels: mouse positions double, so (100, 50) becomes
    // (200, 100).
    ScreenMetrics m{640, 360, 1280, 720};
    router.handleEvent(mouseButton(true, 100, 50), m);
    EXPECT_EQ(input.pointerPosition(), (Vec2{200, 100}));
}

// ---- The window's own handling ---------------------------------------------------

class PauseRecorder : public Behaviour<PauseRecorder> {
public:
    std::vector<bool> calls;
    void onApplicationPause(bool p) override { calls.push_back(p); }
};

TEST(WindowEvents, FocusPausesOncePerChangeAndFullscreenKeysAreKept) {
    Window window(WindowConfig{.title = "t", .width = 320, .height = 180, .software = true, .hidden = true});
    ASSERT_TRUE(window.ok()) << window.error();
    Scene scene;
    auto* rec = scene.createObject("r")->addComponent<PauseRecorder>();
    scene.load();
    window.attachScene(&scene);
    Input input;
    FakeUI ui;
    SdlInput inner(input, &ui);
    // Sits between the window and the adapter and notes each key press before passing it on, so
    // seen lists exactly the presses the window let through.
    struct Keys : SdlEventHandler {
        SdlInput& next;
        std::vector<SDL_Keycode> seen;
        explicit Keys(SdlInput& n) : next(n) {}
        void handleEvent(const SDL_Event& e, const ScreenMetrics& m) override {
            if (e.type == SDL_KEYDOWN) seen.push_back(e.key.keysym.sym);
            next.handleEvent(e, m);
        }
    } router(inner);
    auto windowEvent = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    };
    for (Uint8 w : {Uint8(SDL_WINDOWEVENT_FOCUS_LOST), Uint8(SDL_WINDOWEVENT_MINIMIZED),
                    Uint8(SDL_WINDOWEVENT_FOCUS_GAINED), Uint8(SDL_WINDOWEVENT_RESTORED),
                    Uint8(SDL_WINDOWEVENT_FOCUS_GAINED)})
        EXPECT_TRUE(window.handleEvent(windowEvent(w), &router));
    // Five events, two calls: focus lost pauses, minimizing while paused adds nothing, focus
    // gained resumes, and the last two find the game already running.
    EXPECT_EQ(rec->calls, (std::vector<bool>{true, false}));

    // F11 and Alt+Enter are the window's; other keys reach the game. Through the real queue.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The flush above drops whatever was already queued, so the pump meets these three presses
    // without leftovers from opening the window.
    SDL_Event f11 = keyEvent(SDLK_F11, true), altEnter = keyEvent(SDLK_RETURN, true, KMOD_LALT),
              d = keyEvent(SDLK_d, true);
    SDL_PushEvent(&f11);
    SDL_PushEvent(&altEnter);
    SDL_PushEvent(&d);
    EXPECT_TRUE(window.pumpEvents(router));
    EXPECT_EQ(input.getAxisRaw("Horizontal"), 1);
    // F11 and Alt+Enter never got as far as the recorder, while D went through it and on to the
    // axis.
    EXPECT_EQ(router.seen, (std::vector<SDL_Keycode>{SDLK_d}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window.pumpEvents(router)) << "closing quits";
}

TEST_F(InputFixture, SubmitComesFromEnterStartOrAForOneFrame) {
    const SDL_Event presses[] = {keyEvent(SDLK_RETURN, true), keyEvent(SDLK_KP_ENTER, true),
                                 padButton(SDL_CONTROLLER_BUTTON_START, true),
                                 padButton(SDL_CONTROLLER_BUTTON_A, true)};
    for (const SDL_Event& e : presses) {
        input.beginFrame();
        EXPECT_FALSE(input.submitPressed());
        feed(e);
        EXPECT_TRUE(input.submitPressed());
        input.beginFrame();
        EXPECT_FALSE(input.submitPressed()) << "a press is this frame's only";
    }
    input.beginFrame();
    // Space boosts just as gamepad A does, but unlike A it does not submit.
    feed(keyEvent(SDLK_SPACE, true));
    EXPECT_FALSE(input.submitPressed());
}

TEST_F(InputFixture, CancelComesFromEscapeBackOrBForOneFrameButNotWhileTyping) {
    struct Case {
        const char* title;
        SDL_Event press;
        bool typing;
        bool cancels;
    } cases[] = {
        {"Escape", keyEvent(SDLK_ESCAPE, true), false, true},
        {"the phone's back key", keyEvent(SDLK_AC_BACK, true), false, true},
        {"gamepad B", padButton(SDL_CONTROLLER_BUTTON_B, true), false, true},
        {"Escape released", keyEvent(SDLK_ESCAPE, false), false, false},
        {"gamepad A", padButton(SDL_CONTROLLER_BUTTON_A, true), false, false},
        {"Escape while a name is typed leaves the field", keyEvent(SDLK_ESCAPE, true), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Set before the press is fed, since the adapter has to know about the focused field when
        // the key arrives.
        ui.typing = c.typing;
        input.beginFrame();
        feed(c.press);
        EXPECT_EQ(input.cancelPressed(), c.cancels);
        // Checked only for the rows that cancel; gamepad A does submit.
        EXPECT_FALSE(input.submitPressed() && c.cancels) << "a cancel is no submit";
        input.beginFrame();
        EXPECT_FALSE(input.cancelPressed()) << "a press is this frame's only";
    }
}

TEST_F(InputFixture, RegisteredControlsAnswerOnlyWhileInUse) {
    // Stand-ins for the on-screen joystick and boost button: Input sees only the
    // two contracts, never the UI toolkit.
    struct Stick : AxisControl {
        bool live = false;
        Vec2 value;
        bool answersAxes() const override { return live; }
        Vec2 axisValues() const override { return value; }
    } stick;
    struct Boost : ButtonControl {
        bool held = false;
        bool buttonHeld() const override { return held; }
    } boost;
    input.registerJoystick(&stick);
    input.registerBoostButton(&boost);
    // Stands in for held keys: left and up, the answer expected whenever the stick is not live.
    input.setRawAxes(-1, 1);
    struct Row {
        bool live;
        Vec2 value;
        // held is the on-screen button and engine the flag given to setEngineButton; either one
        // alone is enough for Boost.
        bool held, engine;
        float h, v;
        // The expected answer of getButton("Boost").
        bool fire3;
    };
    // The third row matters most: a live stick at (0, 0) must give 0, 0 and not let the keys' -1,
    // 1 through. Whether the stick answers depends on live, not on its value.
    const Row rows[] = {
        {false, {0.5f, 0.5f}, false, false, -1, 1, false}, // idle stick: the keys answer
        {true, {0.25f, -0.75f}, false, false, 0.25f, -0.75f, false},
        {true, {0, 0}, true, false, 0, 0, true}, // a held stick at the centre still answers
        {false, {0, 0}, false, true, -1, 1, true},
    };
    for (const Row& r : rows) {
        stick.live = r.live;
        stick.value = r.value;
        boost.held = r.held;
        input.setEngineButton(r.engine);
        EXPECT_EQ(input.getAxisRaw("Horizontal"), r.h) << r.live;
        EXPECT_EQ(input.getAxisRaw("Vertical"), r.v) << r.live;
        EXPECT_EQ(input.getButton("Boost"), r.fire3) << r.held << r.engine;
    }
    // stick and boost are locals and die before the fixture's input, so they are withdrawn here
    // and Input is left with no pointer to either.
    input.forget(static_cast<const AxisControl*>(&stick));
    input.forget(static_cast<const ButtonControl*>(&boost));
    EXPECT_EQ(input.joystick(), nullptr);
    EXPECT_EQ(input.boostButton(), nullptr);
}
