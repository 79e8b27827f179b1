#include "platform/render/FramePacer.h"

#include <algorithm>

namespace vl {

bool FramePacer::pacedByDisplay(int targetFrameRate) const {
    if (!vsync_) return false;
    if (refreshHz_ <= 0 || targetFrameRate <= 0) return true;
    return double(refreshHz_) <= double(targetFrameRate) * (1.0 + REFRESH_TOLERANCE);
}

void FramePacer::sleepUntil(FrameClock& clock, std::uint64_t deadline) {
    for (std::uint64_t now = clock.now(); now < deadline; now = clock.now())
        clock.sleepFor(deadline - now);
}

float FramePacer::endFrame(FrameClock& clock, int targetFrameRate) {
    const std::uint64_t freq = std::max<std::uint64_t>(1, clock.ticksPerSecond());
    if (targetFrameRate > 0) {
        const std::uint64_t budget = std::max<std::uint64_t>(1, freq / std::uint64_t(targetFrameRate));
        if (pacedByDisplay(targetFrameRate)) {
            // The present has waited for the refresh; a cadence of our own would only
            // fight the display's clock (the two drift apart) and now and then make a
            // frame miss its refresh.
            sleepUntil(clock, frameStart_ + budget * 3 / 4);
            frameStart_ = clock.now();
        } else {
            const std::uint64_t deadline = frameStart_ + budget;
            sleepUntil(clock, deadline);
            const std::uint64_t now = clock.now();
            // Keep the cadence unless we fell more than a frame behind.
            frameStart_ = (now - deadline > budget) ? now : deadline;
        }
    } else {
        frameStart_ = clock.now();
    }
    const std::uint64_t now = clock.now();
    const double dt = double(now - lastEnd_) / double(freq);
    lastEnd_ = now;
    return static_cast<float>(std::min(dt, 0.1));
}

} // namespace vl
