#pragma once

#include "match/ControlScheme.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

class Joystick;
class RectLayout;

// Lays the in-match controls out as the player chose: the joystick's zone, base and
// stick in one lower corner and the boost button with its bar in the other (the
// left-handed mirror swaps the corners), the joystick floating to the thumb or fixed
// where it rests. The layout as built is the right-handed one, taken at creation.
class HudControls : public Behaviour<HudControls>, public ControlScheme {
public:
    Joystick* joystick = nullptr;
    RectLayout* zone = nullptr; // the joystick's own rect: where a thumb takes it
    RectLayout* base = nullptr;
    RectLayout* stick = nullptr;
    RectLayout* boostButton = nullptr;
    RectLayout* boostBar = nullptr;

    void awake() override;
    void applyControls(ControlChoice choice) override;
    void remapReferences(const ReferenceMap& m) override;
    [[nodiscard]] ControlChoice current() const { return current_; }

private:
    struct Placement {
        Vec2 anchorMin, anchorMax, pivot, position;
    };
    static constexpr int RECTS = 5;
    RectLayout* rect(int i) const;
    Placement built_[RECTS];
    bool taken_ = false;
    ControlChoice current_;
};

} // namespace vl
