#include "platform/input/Input.h"

#include "platform/ui/UI.h"

namespace vl {

Input& Input::get() {
    static Input instance;
    return instance;
}

float Input::getAxisRaw(std::string_view name) const {
    const bool horizontal = name == "Horizontal";
    if (!horizontal && name != "Vertical") return 0;
    if (joystick_ && joystick_->isActiveAndEnabled()) {
        const float v = horizontal ? joystick_->horizontal : joystick_->vertical;
        if (joystick_->held || joystick_->horizontal != 0 || joystick_->vertical != 0) return v;
    }
    return horizontal ? rawH_ : rawV_;
}

bool Input::getButton(std::string_view name) const {
    if (name != "Fire3") return false;
    if (boost_ && boost_->isActiveAndEnabled() && boost_->pressed) return true;
    return engineFire3_;
}

void Input::pointerPress(Vec2 p) {
    pointer_ = p;
    pointerDown_ = true;
    pointerHeld_ = true;
}

void Input::pointerRelease(Vec2 p) {
    pointer_ = p;
    if (!pointerHeld_) return;
    pointerUp_ = true;
    pointerHeld_ = false;
}

void Input::beginFrame() {
    pointerDown_ = false;
    pointerUp_ = false;
    submit_ = false;
}

void Input::reset() {
    rawH_ = rawV_ = 0;
    engineFire3_ = false;
    pointerDown_ = pointerHeld_ = pointerUp_ = false;
    submit_ = false;
}

} // namespace vl
