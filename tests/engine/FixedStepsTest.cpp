#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/engine/FixedSteps.h"

using namespace vl;

namespace {

// Displays the page and the window meet: the frames' lengths repeat in a cycle; over
// two seconds the match keeps to the real time (or to the display's, where a frame
// snaps to a step), and no frame takes more steps than it must.
TEST(FixedSteps, KeepsTheMatchOnTimeWhateverTheDisplay) {
    struct Case {
        const char* display;
        std::vector<double> frames; // seconds, cycled
        int fewest, most;           // steps a frame takes
        bool snapped;               // the match follows the display's time, not the clock's
    };
    const Case cases[] = {
        {"60 Hz", {1.0 / 60}, 1, 1, false},
        {"59.94 Hz", {1.0 / 59.94}, 1, 1, true},
        {"60 Hz with jitter", {0.0162, 0.0171, 0.0166, 0.0168}, 1, 1, true},
        {"120 Hz", {1.0 / 120}, 0, 1, false},
        {"144 Hz", {1.0 / 144}, 0, 1, false},
        {"50 Hz", {1.0 / 50}, 1, 2, false},
        {"30 Hz", {1.0 / 30}, 2, 2, false},
        {"20 Hz", {1.0 / 20}, 3, 3, false},
    };
    for (const Case& c : cases) {
        FixedSteps clock;
        double elapsed = 0;
        long steps = 0;
        int fewest = 99, most = -1;
        for (std::size_t i = 0; elapsed < 2.0; ++i) {
            const double dt = c.frames[i % c.frames.size()];
            elapsed += dt;
            const int n = clock.advance(dt);
            steps += n;
            fewest = std::min(fewest, n);
            most = std::max(most, n);
            ASSERT_GE(clock.owed(), 0.0) << c.display;
            ASSERT_LT(clock.owed(), FixedSteps::STEP) << c.display;
        }
        EXPECT_EQ(fewest, c.fewest) << c.display;
        EXPECT_EQ(most, c.most) << c.display;
        if (!c.snapped)
            EXPECT_NEAR(double(steps) * FixedSteps::STEP + clock.owed(), elapsed, 1e-9) << c.display;
        else
            EXPECT_NEAR(double(steps) * FixedSteps::STEP, elapsed, 0.05 * elapsed) << c.display;
    }
}

// A long gap (a stall, a tab in the background) takes a bounded catch-up and is then
// forgotten; a clock that reads backwards or nonsense takes nothing.
TEST(FixedSteps, CatchesUpBoundedAndIgnoresABadClock) {
    FixedSteps clock;
    EXPECT_EQ(clock.advance(5.0), FixedSteps::MAX_STEPS);
    EXPECT_EQ(clock.owed(), 0.0);
    EXPECT_EQ(clock.advance(1.0 / 60), 1);
    EXPECT_EQ(clock.advance(FixedSteps::MAX_STEPS * FixedSteps::STEP), FixedSteps::MAX_STEPS);
    EXPECT_EQ(clock.advance(1.0 / 120), 0);
    for (double bad : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(clock.advance(bad), 0) << bad;
    EXPECT_NEAR(clock.owed(), 1.0 / 120, 1e-12);
    EXPECT_EQ(clock.advance(1.0 / 120), 1);
}

} // namespace
