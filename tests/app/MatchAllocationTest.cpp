// A whole match, headless renderer and UI included, allocates nothing on the heap
// once it has warmed up. Its own binary: it replaces the global allocation functions.
#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchStats.h"
#include "platform/input/Input.h"
#include "platform/ui/UISystem.h"

using namespace vl;

TEST(MatchAllocation, PlayingFramesAllocateNothingOnceWarm) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.seed = 31;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    UISystem ui(*game->scene, *game->render);
    addAutopilot(*game, 5);

    // Warm up through several matches: every pool copy, routine size and text used once.
    for (int i = 0; i < 60 * 240; ++i)
        game->step(1.0f / 60);
    ASSERT_GE(game->stats->matchesEnded, 2u);

    const auto endedBefore = game->stats->matchesEnded;
    test::startCountingAllocations();
    for (int i = 0; i < 60 * 60; ++i)
        game->step(1.0f / 60);
    const long allocations = test::stopCountingAllocations();
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(game->stats->matchesEnded, endedBefore + 1) << "a game over and a new match among those frames";
    Input::get().setRawAxes(0, 0);
    Input::get().setEngineButton(false);
}
