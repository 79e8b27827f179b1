#pragma once

// Translates SDL events into Input (axes, buttons, primary pointer) and into the
// UI (every pointer, text editing). The window's pump hands it every event; tests
// call handleEvent with synthetic events.
//
//  - Keyboard: WASD and arrows give -1/0/1 per axis (opposite keys cancel);
//    Space and Left Shift hold the engine "Boost"; Enter presses "Submit",
//    Escape and the phone's back key "Cancel".
//  - Gamepad (SDL_GameController): left stick with a dead zone of 0.15 (the
//    keyboard wins when it is non-zero), A holds "Boost" and presses "Submit" with
//    Start, B presses "Cancel", the d-pad acts as keys.
//  - Mouse events synthesised from touches (which == SDL_TOUCH_MOUSEID) are
//    dropped, so one touch never counts twice; touch positions are scaled from
//    0..1 to drawable pixels, mouse positions from window points to pixels.
//  - Primary pointer: the mouse left button, or the first finger down while no
//    primary pointer is held.
//  - While a text field has focus, keys go to it (key releases still count so no
//    key sticks).

#include <SDL.h>

#include <array>
#include <cstdint>

#include "platform/input/Input.h"
#include "platform/input/InputEvents.h"
#include "platform/render/Window.h"

namespace vl {

class SdlInput : public SdlEventHandler {
public:
    explicit SdlInput(Input& input, UIEventSink* ui = nullptr);
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    void setUI(UIEventSink* ui) { ui_ = ui; }
    void handleEvent(const SDL_Event& e, const ScreenMetrics& m) override;
    // Same, with the window at the given size and one pixel per point.
    void handleEvent(const SDL_Event& e, int screenW = 1280, int screenH = 720);

    static constexpr float DEAD_ZONE = 0.15f;

private:
    void key(SDL_Keycode k, bool down);
    void publishAxes();
    void releaseAll();
    void pointerDown(std::int64_t id, Vec2 p, bool primaryCandidate);
    void pointerMove(std::int64_t id, Vec2 p);
    void pointerUp(std::int64_t id, Vec2 p);

    Input& input_;
    UIEventSink* ui_;
    bool left_ = false, right_ = false, up_ = false, down_ = false;
    bool space_ = false, shift_ = false, padA_ = false;
    bool padLeft_ = false, padRight_ = false, padUp_ = false, padDown_ = false;
    float stickX_ = 0, stickY_ = 0;
    std::int64_t primary_ = 0; // pointer id holding the primary pointer
    bool primaryHeld_ = false;
    std::array<SDL_GameController*, 4> pads_{};
};

} // namespace vl
