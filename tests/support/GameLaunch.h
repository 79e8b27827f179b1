#pragma once

// The whole game on the shipped assets, headless, as the tests start it: no window,
// and no data folder unless one is given. A game that cannot start fails the test
// with the reason.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/Game.h"

namespace vl::test {

inline std::unique_ptr<Game> launchGame(std::uint64_t seed, const std::string& dataDir = {}) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.dataDir = dataDir;
    opt.seed = seed;
    std::string error;
    auto game = Game::create(opt, error);
    EXPECT_TRUE(game) << error;
    return game;
}

} // namespace vl::test
