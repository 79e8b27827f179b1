#pragma once

// How long a frame lasts: the sleep at the end of each frame and the game's dt.
//
// Two ways a frame gets paced:
// - By the display, when presenting waits for its refresh (vsync) and the display runs no
//   faster than the target: the present already took up the rest of the frame, so the
//   pacer only stops a present that returned at once (a hidden window, a compositor that
//   drops vsync) from running the game flat out: no frame shorter than 3/4 of the target's.
// - By the clock otherwise (no vsync, or a display faster than the target): the game runs
//   at its target, sleeping to deadlines one budget apart, kept through a slightly late frame.
//
// It only sleeps: each wait asks the clock for the whole time left to the deadline, and
// the clock is read again only after a sleep, so an early wake-up sleeps again instead
// of spinning. dt is the time between the ends of two frames, the present's wait
// included, so the game moves by the time that really passed (at most 0.1 s).

#include <cstdint>

namespace vl {

class FrameClock {
public:
    virtual ~FrameClock() = default;
    [[nodiscard]] virtual std::uint64_t now() = 0;            // ticks
    [[nodiscard]] virtual std::uint64_t ticksPerSecond() = 0; // > 0
    virtual void sleepFor(std::uint64_t ticks) = 0;           // may wake early or late
};

class FramePacer {
public:
    // A display within this fraction above the target counts as running at it (59.94 or
    // 60.5 Hz for 60).
    static constexpr double REFRESH_TOLERANCE = 0.05;

    void start(std::uint64_t now) { lastEnd_ = frameStart_ = now; }
    // vsync: presenting waits for the display; refreshHz: its rate, 0 when unknown (taken
    // as no faster than the target: the 3/4 floor still bounds the rate).
    void setDisplay(bool vsync, int refreshHz) {
        vsync_ = vsync;
        refreshHz_ = refreshHz;
    }
    [[nodiscard]] bool pacedByDisplay(int targetFrameRate) const;

    // Ends a frame: sleeps as the target rate (<= 0: no limit) wants and returns the
    // seconds since the previous end.
    float endFrame(FrameClock& clock, int targetFrameRate);

private:
    void sleepUntil(FrameClock& clock, std::uint64_t deadline);
    bool vsync_ = false;
    int refreshHz_ = 0;
    std::uint64_t lastEnd_ = 0;    // where dt is measured from
    std::uint64_t frameStart_ = 0; // where the next frame's budget runs from
};

} // namespace vl
