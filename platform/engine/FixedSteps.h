#pragma once

// The match's own clock for a front end whose frames come when the display or the
// browser says: each frame hands in the seconds that really passed and is told how
// many steps of exactly 1/60 s to take, so a seeded match is the same on a 60, 120 or
// 144 Hz screen, and on a slow one.
//
// A frame within SNAP of a whole number of steps counts as exactly that many (a
// 59.94 Hz display, an animation frame a little late), so a display at the step's
// rate takes one step a frame, never none then two. A frame owed more than
// MAX_STEPS steps takes MAX_STEPS and drops the rest: the match slows down rather
// than spending each frame catching up on the last one.

namespace vl {

class FixedSteps {
public:
    static constexpr double STEP = 1.0 / 60.0;
    static constexpr int MAX_STEPS = 4;
    static constexpr double SNAP = 0.001;

    // The steps this frame takes, for `seconds` since the last one (negative: none).
    [[nodiscard]] int advance(double seconds);
    // Seconds passed that no step has taken yet, less than one step.
    [[nodiscard]] double owed() const { return owed_; }

private:
    double owed_ = 0;
};

} // namespace vl
