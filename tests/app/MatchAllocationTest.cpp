// A whole match, headless renderer and UI included, allocates nothing on the heap
// once it has warmed up. Its own binary: it replaces the global allocation functions.
#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchRecorder.h"
#include "app/MatchStats.h"
#include "app/MatchWatch.h"
#include "platform/input/Input.h"
#include "platform/ui/UISystem.h"

using namespace vl;

TEST(MatchAllocation, PlayingFramesAllocateNothingOnceWarm) {
    // With its sound on a real device: SDL's disk driver, mixing on its own thread.
    const std::string sound = (std::filesystem::temp_directory_path() /
                               ("vl-allocation-sound-" + std::to_string(::getpid()) + ".raw"))
                                  .string();
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.seed = 31;
    opt.audio = GameAudio::Start::Now;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    ASSERT_FALSE(game->audio->audio().silent());
    UISystem ui(*game->scene, *game->render);
    addAutopilot(*game, 5);

    // Warm up through several matches: every pool copy, routine size and text used once.
    for (int i = 0; i < 60 * 240; ++i)
        game->step(1.0f / 60);
    ASSERT_GE(game->stats->matchesEnded, 2u);

    const auto endedBefore = game->stats->matchesEnded;
    auto effectsStarted = [&] {
        std::uint64_t n = 0;
        for (int i = 0; i < CUE_COUNT; ++i)
            n += game->audio->audio().started(game->audio->clipOf(static_cast<Cue>(i)));
        return n;
    };
    const std::uint64_t effectsBefore = effectsStarted();
    test::startCountingAllocations();
    for (int i = 0; i < 60 * 60; ++i)
        game->step(1.0f / 60);
    const long allocations = test::stopCountingAllocations();
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(game->stats->matchesEnded, endedBefore + 1) << "a game over and a new match among those frames";
    EXPECT_GT(effectsStarted(), effectsBefore + 3) << "heard among those frames";
    std::filesystem::remove(sound); // the device writes on into the unlinked file until the game closes
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Input::get().setRawAxes(0, 0);
    Input::get().setEngineButton(false);
}

// The last match watched again: once its replay has caught up through the matches
// before it, the frames that show it allocate nothing, at 1x and at 4x.
TEST(MatchAllocation, WatchedFramesAllocateNothingOnceWarm) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.seed = 31;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    addAutopilot(*game, 5);
    for (int i = 0; i < 60 * 600 && game->stats->matchesEnded < 3; ++i)
        game->step(1.0f / 60);
    ASSERT_GE(game->stats->matchesEnded, 3u);
    ASSERT_TRUE(game->canWatch());
    game->watchLastMatch();
    for (int i = 0; i < 60 * 60 && (!game->watching() || game->watch()->phase != MatchWatch::Phase::Showing);
         ++i)
        game->watchFrame(1.0f / 60);
    ASSERT_TRUE(game->watching());
    ASSERT_EQ(game->watch()->phase, MatchWatch::Phase::Showing);
    for (int i = 0; i < 30; ++i)
        game->watchFrame(1.0f / 60);
    long allocations = 0;
    const std::uint32_t shownBefore = game->recorder->steps();
    for (int speed : {1, 4}) {
        game->setWatchSpeed(speed);
        game->watchFrame(1.0f / 60);
        test::startCountingAllocations();
        for (int i = 0; i < 40 && game->watch()->phase == MatchWatch::Phase::Showing; ++i)
            game->watchFrame(1.0f / 60);
        allocations += test::stopCountingAllocations();
    }
    EXPECT_EQ(allocations, 0);
    ASSERT_TRUE(game->watching());
    EXPECT_GE(game->recorder->steps(), shownBefore + 40 + 4 * 40) << "the frames stepped the shown match";
    game->toggleWatchPause();
    test::startCountingAllocations();
    for (int i = 0; i < 10; ++i)
        game->watchFrame(1.0f / 60);
    EXPECT_EQ(test::stopCountingAllocations(), 0) << "paused frames";
    Input::get().reset();
}
