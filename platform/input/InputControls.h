#pragma once

// What Input asks of an on-screen control. The controls live in the UI toolkit,
// which stands on input; input only knows these two small contracts, so the
// dependency points one way.

#include "platform/engine/Math.h"

namespace vl {

// Answers the axes "Horizontal" and "Vertical" while it is being steered.
class AxisControl {
public:
    virtual ~AxisControl() = default;
    // True while the control is shown and touched or off centre; otherwise the
    // keyboard or gamepad answers.
    [[nodiscard]] virtual bool answersAxes() const = 0;
    // -1..1 each, y up.
    [[nodiscard]] virtual Vec2 axisValues() const = 0;

protected:
    AxisControl() = default;
    AxisControl(const AxisControl&) = default;
    AxisControl& operator=(const AxisControl&) = default;
};

// Holds the button "Boost" while it is held.
class ButtonControl {
public:
    virtual ~ButtonControl() = default;
    [[nodiscard]] virtual bool buttonHeld() const = 0;

protected:
    ButtonControl() = default;
    ButtonControl(const ButtonControl&) = default;
    ButtonControl& operator=(const ButtonControl&) = default;
};

} // namespace vl
