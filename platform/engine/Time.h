#pragma once

#include <cstdint>

namespace vl {

// The scene's clock, sampled once per frame. Tests and headless runs advance it by a
// fixed step; the window advances it by the measured frame time.
struct Time {
    float deltaTime = 0; // seconds of the current frame
    double time = 0;     // game seconds since the scene began
    std::uint64_t frameCount = 0;
    int targetFrameRate = -1; // asked for by the game; the loop honours it
    int vSyncCount = 1;
};

} // namespace vl
