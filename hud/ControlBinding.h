#pragma once

#include "platform/engine/Component.h"

namespace vl {

class Joystick;
class BoostButtonControl;

// Registers the on-screen joystick and boost button as the answers to the axes
// "Horizontal"/"Vertical" and the button "Boost" for as long as the scene lives.
class ControlBinding : public Behaviour<ControlBinding> {
public:
    Joystick* joystick = nullptr;
    BoostButtonControl* boostButton = nullptr;

    void awake() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& m) override;
};

} // namespace vl
