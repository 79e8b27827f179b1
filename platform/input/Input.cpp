/*
 * Holds the input state that feeders write and game code polls. Held states persist until changed,
 * while the pressed and released edges last until beginFrame clears them, so it has to run before
 * the frame's events are fed in.
 */
#include "platform/input/Input.h"

namespace vl {

Input& Input::get() {
    static Input instance;
    return instance;
}

float Input::getAxisRaw(std::string_view name) const {
    const bool horizontal = name == "Horizontal";
    if (!horizontal && name != "Vertical") return 0;
    if (joystick_ && joystick_->answersAxes()) {
        const Vec2 v = joystick_->axisValues();
        return horizontal ? v.x : v.y;
    }
    return horizontal ? rawH_ : rawV_;
}

bool Input::getButton(std::string_view name) const {
    if (name != "Boost") return false;
    if (boost_ && boost_->buttonHeld()) return true;
    return engineBoost_;
}

void Input::pointerPress(Vec2 p) {
    pointer_ = p;
    pointerDown_ = true;
    pointerHeld_ = true;
}

void Input::pointerRelease(Vec2 p) {
    pointer_ = p;
    // A release without a hold, such as one arriving after reset, moves the pointer but raises no
    // edge.
    if (!pointerHeld_) return;
    pointerUp_ = true;
    pointerHeld_ = false;
}

void Input::beginFrame() {
    pointerDown_ = false;
    pointerUp_ = false;
    submit_ = false;
    cancel_ = false;
}

void Input::reset() {
    rawH_ = rawV_ = 0;
    engineBoost_ = false;
    pointerDown_ = pointerHeld_ = pointerUp_ = false;
    submit_ = false;
    cancel_ = false;
}

} // namespace vl
