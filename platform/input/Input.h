#pragma once

// Named axes and buttons and the primary pointer. One Input per app; the SDL
// adapter (SdlInput) or a test feeds it, game code reads it through Input::get().
//
// Which source answers an axis: the registered on-screen joystick while it is
// being touched or reports a non-zero value; otherwise the raw axis (keyboard
// WASD/arrows, else the gamepad left stick). So the keyboard keeps working while
// the joystick sits idle. "Boost" is held when the registered on-screen boost
// button is pressed or the engine button (Space, Left Shift, gamepad A) is held.
// The on-screen controls reach Input only through InputControls.h.

#include <string_view>

#include "platform/engine/Math.h"
#include "platform/input/InputControls.h"

namespace vl {

class Input {
public:
    static Input& get();

    // "Horizontal"/"Vertical", -1..1 (unknown names: 0).
    [[nodiscard]] float getAxisRaw(std::string_view name) const;
    // "Boost" (unknown names: false).
    [[nodiscard]] bool getButton(std::string_view name) const;

    // Primary pointer: mouse left button or the first finger.
    [[nodiscard]] bool pointerDown() const { return pointerDown_; } // pressed this frame
    [[nodiscard]] bool pointerHeld() const { return pointerHeld_; }
    [[nodiscard]] bool pointerUp() const { return pointerUp_; }     // released this frame
    [[nodiscard]] Vec2 pointerPosition() const { return pointer_; } // screen pixels

    // "Submit": Enter or the gamepad's Start or A, pressed this frame (menus).
    [[nodiscard]] bool submitPressed() const { return submit_; }
    void pressSubmit() { submit_ = true; }
    // "Cancel": Escape, the phone's back key or the gamepad's B, pressed this frame
    // (closes the card on top).
    [[nodiscard]] bool cancelPressed() const { return cancel_; }
    void pressCancel() { cancel_ = true; }

    void registerJoystick(const AxisControl* j) { joystick_ = j; }
    void registerBoostButton(const ButtonControl* b) { boost_ = b; }
    [[nodiscard]] const AxisControl* joystick() const { return joystick_; }
    [[nodiscard]] const ButtonControl* boostButton() const { return boost_; }
    // Called by the controls when they go away. Typed, so a control that derives
    // from more than one class is compared at the right address.
    void forget(const AxisControl* control) {
        if (control == joystick_) joystick_ = nullptr;
    }
    void forget(const ButtonControl* control) {
        if (control == boost_) boost_ = nullptr;
    }

    // Feeding (SDL adapter, tests, autopilot).
    void setRawAxes(float horizontal, float vertical) {
        rawH_ = horizontal;
        rawV_ = vertical;
    }
    [[nodiscard]] float rawHorizontal() const { return rawH_; }
    [[nodiscard]] float rawVertical() const { return rawV_; }
    void setEngineButton(bool held) { engineBoost_ = held; }
    [[nodiscard]] bool engineButton() const { return engineBoost_; }
    // Edges are seen in the frame they are fed in (a press and release inside one
    // frame show both edges, and the pointer is not held afterwards).
    void pointerPress(Vec2 p);
    void pointerMove(Vec2 p) { pointer_ = p; }
    void pointerRelease(Vec2 p);
    // Called once at the start of each frame: clears the this-frame edges.
    void beginFrame();
    // Everything back to rest (tests; focus lost).
    void reset();

private:
    const AxisControl* joystick_ = nullptr;
    const ButtonControl* boost_ = nullptr;
    float rawH_ = 0, rawV_ = 0;
    bool engineBoost_ = false;
    bool pointerDown_ = false, pointerHeld_ = false, pointerUp_ = false;
    Vec2 pointer_;
    bool submit_ = false;
    bool cancel_ = false;
};

} // namespace vl
