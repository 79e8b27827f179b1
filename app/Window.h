#pragma once

#include <cstdint>
#include <string>

namespace vl {

// Plays the game in a window until it is closed; returns the exit code. `appLink`: the
// address the game was opened with (--open-url), unchecked. `software`: the software
// renderer even where a GPU's is offered.
int runWindow(const std::string& assetsDir, const std::string& dataDir, std::uint64_t seed, bool autopilot,
              int width = 1280, int height = 720, const std::string& appLink = {}, bool software = false);

} // namespace vl
