#pragma once

namespace vl {

// The player's choice of on-screen controls, stored as one number under
// "ControllerId": bit 0 a fixed joystick (else it floats to the thumb), bit 1 the
// left-handed mirror (joystick on the right, boost on the left). 0, what an absent
// key reads, is the game's first layout.
struct ControlChoice {
    bool fixedJoystick = false;
    bool leftHanded = false;

    // A stored value is not trusted: anything outside the known ones is the first layout.
    [[nodiscard]] static constexpr ControlChoice fromId(int id) {
        if (id < 0 || id > 3) return {};
        return {(id & 1) != 0, (id & 2) != 0};
    }
    [[nodiscard]] constexpr int id() const { return (fixedJoystick ? 1 : 0) | (leftHanded ? 2 : 0); }
    constexpr bool operator==(const ControlChoice&) const = default;
};

// Lays the on-screen controls out as chosen, at once. Implemented by the in-match
// screen the app builds.
class ControlScheme {
public:
    virtual ~ControlScheme() = default;
    virtual void applyControls(ControlChoice choice) = 0;
};

} // namespace vl
