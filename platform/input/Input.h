#pragma once

// Named axes and buttons and the primary pointer. One Input per app; the SDL
// adapter (or a test) feeds it, game code reads it through Input::get().

#include <string_view>

#include "platform/engine/Math.h"

namespace vl {

class Joystick;
class BoostButtonControl;

class Input {
public:
    static Input& get();

    // "Horizontal"/"Vertical": the registered on-screen joystick when there is one,
    // else the raw axis (keyboard WASD/arrows, gamepad left stick), -1..1.
    [[nodiscard]] float getAxisRaw(std::string_view name) const;
    // "Fire3": the registered on-screen button or the engine button (Space, Left
    // Shift, gamepad A).
    [[nodiscard]] bool getButton(std::string_view name) const;

    // Primary pointer: mouse left button or the first finger.
    [[nodiscard]] bool pointerDown() const { return pointerDown_; }   // pressed this frame
    [[nodiscard]] bool pointerHeld() const { return pointerHeld_; }
    [[nodiscard]] bool pointerUp() const { return pointerUp_; }       // released this frame
    [[nodiscard]] Vec2 pointerPosition() const { return pointer_; }   // screen pixels

    void registerJoystick(Joystick* j) { joystick_ = j; }
    void registerBoostButton(BoostButtonControl* b) { boost_ = b; }

    // Feeding (SDL adapter, tests, autopilot).
    void setRawAxes(float horizontal, float vertical) {
        rawH_ = horizontal;
        rawV_ = vertical;
    }
    void setEngineButton(bool held) { engineFire3_ = held; }
    void pointerPress(Vec2 p);
    void pointerMove(Vec2 p) { pointer_ = p; }
    void pointerRelease(Vec2 p);
    // Called once at the start of each frame: clears the this-frame edges.
    void beginFrame();

private:
    Joystick* joystick_ = nullptr;
    BoostButtonControl* boost_ = nullptr;
    float rawH_ = 0, rawV_ = 0;
    bool engineFire3_ = false;
    bool pointerDown_ = false, pointerHeld_ = false, pointerUp_ = false;
    bool pendingDown_ = false, pendingUp_ = false;
    Vec2 pointer_;
};

} // namespace vl
