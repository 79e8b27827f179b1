// The game in a real window draws its frames without touching the heap once warm,
// frames that show a tint, a size or a name not drawn before included: SDL's software renderer on
// the offscreen video driver, the arena, the HUD, the text and the records screen
// drawn and every frame presented, driven the way the game drives its window. Its own binary: it replaces the
// global allocation functions, malloc included, so what SDL and SDL_ttf allocate is seen too.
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

    // Warm up through several matches: every pool copy and texture, the texts with
    // every fighter's name in them rasterised ahead.
    playUntilEnded(*w, 3, 60 * 600);
    ASSERT_GE(w->game().stats->matchesEnded, 3u);
    Painter& painter = render.painter();
    EXPECT_FALSE(painter.textsPending()) << "the names were not rasterised ahead in three matches";

    // No frame touches the heap: not one showing art in a tint or a size never drawn
    // before (art is kept white and tinted as drawn, in slots reserved once), nor one
    // where a name first enters the kill feed or the scoreboard (rasterised ahead).
    const bool perFrame = std::getenv("VL_ALLOC_PER_FRAME") != nullptr;
    const auto endedBefore = w->game().stats->matchesEnded;
    const auto textsBefore = painter.text().rasterisations();
    long allocations = 0, newContentAllocations = 0;
    int frames = 0, newContentFrames = 0, allocatingFrames = 0;
    std::uint64_t drawCalls = 0;
    while (frames < 60 * 120 && (w->game().stats->matchesEnded < endedBefore + 2 || frames < 60 * 30)) {
        const auto made = painter.text().rasterisations() + painter.artRasterisations();
        test::startCountingAllocations();
        const bool open = w->frame(kDt);
        const long n = test::stopCountingAllocations();
        ASSERT_TRUE(open);
        const bool newContent = painter.text().rasterisations() + painter.artRasterisations() != made;
        if (perFrame && n)
            std::fprintf(stderr, "frame %d: %ld allocations%s\n", frames, n,
                         newContent ? " (new content)" : "");
        allocations += n;
        newContentAllocations += newContent ? n : 0;
        allocatingFrames += n ? 1 : 0;
        newContentFrames += newContent ? 1 : 0;
        drawCalls += render.stats().drawCalls;
        ++frames;
    }
    EXPECT_EQ(allocations, 0) << "in " << allocatingFrames << " of " << frames << " frames, "
                              << newContentAllocations << " of them in the " << newContentFrames
                              << " that rasterised something new";
    EXPECT_EQ(painter.text().evictions(), 0u) << "the text cache is too small for the match's texts";
    // Only text never shown before is rasterised: a label or a counter drawn again
    // unchanged comes from the cache, so rasterisations stay far below one a frame.
    EXPECT_LT(painter.text().rasterisations() - textsBefore, std::uint64_t(frames) / 20)
        << "unchanged text rasterised again";
    EXPECT_GE(w->game().stats->matchesEnded, endedBefore + 2)
        << "game overs and the records screen among them";
    EXPECT_GT(drawCalls, std::uint64_t(frames) * 20) << "the frames were drawn";
    std::fprintf(stderr, "%d frames, %d with new content (%ld allocations there, %llu texts rasterised)\n",
                 frames, newContentFrames, newContentAllocations,
                 static_cast<unsigned long long>(painter.text().rasterisations() - textsBefore));
    Input::get().setRawAxes(0, 0);
    Input::get().setEngineButton(false);
}
