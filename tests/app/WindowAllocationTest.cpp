// The game in a real window draws its frames without touching the heap once warm:
// SDL's software renderer on the offscreen video driver, the arena, the HUD, the
// text and the records screen drawn and every frame presented, driven the way the
// game drives its window. Its own binary: it replaces the global allocation
// functions, malloc included, so what SDL and SDL_ttf allocate is seen too.
#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/MatchStats.h"
#include "app/Window.h"
#include "platform/input/Input.h"
#include "platform/render/RenderWorld.h"

using namespace vl;

namespace {

constexpr float kDt = 1.0f / 60;

// Frames until `matches` more have ended, at most `limit`.
int playUntilEnded(WindowGame& w, std::uint64_t matches, int limit) {
    const std::uint64_t target = w.game().stats->matchesEnded + matches;
    int frames = 0;
    while (w.game().stats->matchesEnded < target && frames < limit) {
        if (!w.frame(kDt)) break;
        ++frames;
    }
    return frames;
}

} // namespace

TEST(WindowAllocation, SoftwareWindowFramesAllocateNothingOnceWarm) {
    ASSERT_TRUE(test::countsEveryAllocation()) << "this build cannot see the heap";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WindowConfig config;
    config.software = true;
    GameOptions options;
    options.assetsDir = VL_ASSETS_DIR;
    options.seed = 31;
    std::string error;
    auto w = WindowGame::open(config, options, /*autopilot=*/true, error);
    ASSERT_TRUE(w) << error;
    ASSERT_TRUE(w->window().softwareRenderer());
    RenderWorld& render = *w->game().render;
    ASSERT_FALSE(render.headless());

    // Warm up through several matches: every pool copy, texture, text and art size
    // the game shows once drawn.
    playUntilEnded(*w, 3, 60 * 600);
    ASSERT_GE(w->game().stats->matchesEnded, 3u);

    const bool perFrame = std::getenv("VL_ALLOC_PER_FRAME") != nullptr;
    const auto endedBefore = w->game().stats->matchesEnded;
    const auto rasterisedBefore = render.painter().text().rasterisations();
    long allocations = 0;
    int frames = 0;
    std::uint64_t drawCalls = 0;
    while (frames < 60 * 120 && (w->game().stats->matchesEnded < endedBefore + 2 || frames < 60 * 30)) {
        test::startCountingAllocations();
        const bool open = w->frame(kDt);
        const long n = test::stopCountingAllocations();
        ASSERT_TRUE(open);
        if (perFrame && n) std::fprintf(stderr, "frame %d: %ld allocations\n", frames, n);
        allocations += n;
        drawCalls += render.stats().drawCalls;
        ++frames;
    }
    EXPECT_EQ(allocations, 0) << "over " << frames << " frames";
    EXPECT_GE(w->game().stats->matchesEnded, endedBefore + 2)
        << "game overs and the records screen among them";
    EXPECT_GT(drawCalls, std::uint64_t(frames) * 20) << "the frames were drawn";
    std::fprintf(
        stderr, "%d frames, %ld allocations, %llu texts rasterised\n", frames, allocations,
        static_cast<unsigned long long>(render.painter().text().rasterisations() - rasterisedBefore));
    Input::get().setRawAxes(0, 0);
    Input::get().setEngineButton(false);
}
