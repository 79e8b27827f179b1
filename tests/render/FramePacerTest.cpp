// The frame limiter on a clock of its own: what it sleeps, how often it looks at the
// clock, and the dt it hands the game, through the same endFrame the window calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/render/FramePacer.h"

namespace vl {
namespace {

constexpr std::uint64_t TICKS_PER_SECOND = 1'000'000; // microsecond ticks
constexpr std::uint64_t BUDGET60 = TICKS_PER_SECOND / 60;

// A clock that only moves when the game works (advance) or sleeps. A sleep may be cut
// short to a fraction of what was asked, as a signal or a coarse timer would.
class FakeClock final : public FrameClock {
public:
    std::uint64_t t = 1'000'000;
    double wakeFraction = 1.0;
    std::vector<std::uint64_t> sleeps;
    int readsWithoutSleep = 0; // clock reads in a row with no sleep between
    int worstReadsWithoutSleep = 0;

    std::uint64_t now() override {
        worstReadsWithoutSleep = std::max(worstReadsWithoutSleep, ++readsWithoutSleep);
        return t;
    }
    std::uint64_t ticksPerSecond() override { return TICKS_PER_SECOND; }
    void sleepFor(std::uint64_t ticks) override {
        sleeps.push_back(ticks);
        readsWithoutSleep = 0;
        const auto slept = static_cast<std::uint64_t>(double(ticks) * wakeFraction);
        t += slept > 0 ? slept : 1;
    }
    std::uint64_t slept() const {
        std::uint64_t s = 0;
        for (auto v : sleeps)
            s += v;
        return s;
    }
};

float frame(FramePacer& p, FakeClock& c, std::uint64_t work, int target = 60) {
    c.t += work;
    return p.endFrame(c, target);
}

TEST(FramePacer, SleepsOutTheRestOfTheFrameInOneAskAndKeepsTheCadence) {
    FakeClock c;
    FramePacer p;
    p.start(c.t);
    const std::uint64_t begin = c.t;
    const float dt = frame(p, c, 4000);
    ASSERT_EQ(c.sleeps.size(), 1u);
    EXPECT_EQ(c.sleeps[0], BUDGET60 - 4000);
    EXPECT_NEAR(dt, 1.0 / 60, 1e-5);

    // A frame a little late (20 ms) is not slept; the next one sleeps less, so ten
    // frames still take ten budgets.
    c.sleeps.clear();
    EXPECT_NEAR(frame(p, c, 20000), 0.020, 1e-5);
    EXPECT_TRUE(c.sleeps.empty());
    frame(p, c, 4000);
    ASSERT_EQ(c.sleeps.size(), 1u);
    EXPECT_EQ(c.sleeps[0], 2 * BUDGET60 - 20000 - 4000);
    for (int i = 0; i < 7; ++i)
        frame(p, c, 4000);
    EXPECT_EQ(c.t - begin, 10 * BUDGET60);
}

TEST(FramePacer, AnEarlyWakeSleepsAgainAndNeverSpins) {
    FakeClock c;
    c.wakeFraction = 0.3;
    FramePacer p;
    p.start(c.t);
    const std::uint64_t begin = c.t;
    for (int i = 0; i < 60; ++i)
        frame(p, c, 3000);
    // Each frame ends exactly at its deadline; every clock read before it is followed
    // by a sleep for the whole time left (never zero), so no loop runs without sleeping.
    EXPECT_EQ(c.t - begin, 60 * BUDGET60);
    EXPECT_GT(c.sleeps.size(), 60u);
    for (auto s : c.sleeps)
        EXPECT_GT(s, 0u);
    EXPECT_LE(c.worstReadsWithoutSleep, 4); // the deadline check, the cadence, dt: a few reads a frame
}

TEST(FramePacer, FallingFarBehindRestartsTheCadenceInsteadOfRacing) {
    FakeClock c;
    FramePacer p;
    p.start(c.t);
    frame(p, c, 4000);
    EXPECT_NEAR(frame(p, c, 50000), 0.050, 1e-5); // a hitch of three frames
    c.sleeps.clear();
    frame(p, c, 4000);
    // Not three frames without a sleep to catch up: the next one is a whole budget.
    ASSERT_EQ(c.sleeps.size(), 1u);
    EXPECT_EQ(c.sleeps[0], BUDGET60 - 4000);
}

TEST(FramePacer, ADisplayAtTheTargetPacesAndAPresentThatDoesNotWaitIsStillBounded) {
    FakeClock c;
    FramePacer p;
    p.setDisplay(true, 60);
    p.start(c.t);
    EXPECT_TRUE(p.pacedByDisplay(60));
    // The present waited for the refresh: the frame is over, nothing more to sleep.
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(frame(p, c, 16683), 0.016683, 1e-5); // 59.94 Hz
    EXPECT_TRUE(c.sleeps.empty());
    // A present that returned at once (a hidden window) does not run flat out.
    const float dt = frame(p, c, 1000);
    ASSERT_EQ(c.sleeps.size(), 1u);
    EXPECT_EQ(c.sleeps[0], BUDGET60 * 3 / 4 - 1000);
    EXPECT_NEAR(dt, double(BUDGET60 * 3 / 4) / TICKS_PER_SECOND, 1e-5);
    // Unknown rate: the same.
    p.setDisplay(true, 0);
    EXPECT_TRUE(p.pacedByDisplay(60));
}

TEST(FramePacer, AFasterDisplayStillRunsTheGameAtItsTarget) {
    FakeClock c;
    FramePacer p;
    p.setDisplay(true, 144);
    p.start(c.t);
    EXPECT_FALSE(p.pacedByDisplay(60));
    EXPECT_TRUE(p.pacedByDisplay(144));
    const std::uint64_t begin = c.t;
    // Each present returns at the next 144 Hz refresh, 6.9 ms in; 60 frames still take a second.
    for (int i = 0; i < 60; ++i)
        EXPECT_NEAR(frame(p, c, 6944), 1.0 / 60, 1e-5);
    EXPECT_EQ(c.t - begin, 60 * BUDGET60);
}

TEST(FramePacer, NoTargetNoSleepAndDtIsCapped) {
    FakeClock c;
    FramePacer p;
    p.start(c.t);
    EXPECT_NEAR(frame(p, c, 2000, 0), 0.002, 1e-6);
    EXPECT_NEAR(frame(p, c, 2000, -1), 0.002, 1e-6);
    EXPECT_TRUE(c.sleeps.empty());
    // A frame held up for seconds (a debugger, a suspended machine) moves the game by 0.1 s.
    EXPECT_FLOAT_EQ(frame(p, c, 3 * TICKS_PER_SECOND), 0.1f);
}

} // namespace
} // namespace vl
