#include "hud/ControlBinding.h"

#include "platform/input/Input.h"
#include "platform/ui/UI.h"

namespace vl {

void ControlBinding::awake() {
    Input::get().registerJoystick(joystick);
    Input::get().registerBoostButton(boostButton);
}

void ControlBinding::onDestroy() {
    // The input outlives every scene: leave it no pointer into this one.
    Input::get().registerJoystick(nullptr);
    Input::get().registerBoostButton(nullptr);
}

void ControlBinding::remapReferences(const ReferenceMap& m) {
    m(joystick);
    m(boostButton);
}

} // namespace vl
