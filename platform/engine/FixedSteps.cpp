#include "platform/engine/FixedSteps.h"

#include <algorithm>
#include <cmath>

namespace vl {

int FixedSteps::advance(double seconds) {
    if (!(seconds > 0)) return 0; // also NaN: a clock that went back takes nothing
    const double whole = std::round(seconds / STEP);
    if (whole >= 1 && std::fabs(seconds - whole * STEP) < SNAP) seconds = whole * STEP;
    owed_ += seconds;
    // A hair under a whole step (rounding in the sum) still takes it.
    const double due = std::floor(owed_ / STEP + 1e-6);
    if (due > MAX_STEPS) {
        owed_ = 0;
        return MAX_STEPS;
    }
    owed_ = std::max(0.0, owed_ - due * STEP);
    return static_cast<int>(due);
}

} // namespace vl
