// The game in a real window draws its frames without touching the heap once warm,
// frames that show a tint, a size or a name not drawn before included: the arena, the
// HUD, the text and the records screen drawn and every frame presented, driven the way
// the game drives its window. Its own binary: it replaces the global allocation
// functions, malloc included, so what SDL and SDL_ttf allocate is seen too.
//
// On SDL's offscreen driver nothing in a frame allocates. On X11 the present does,
// inside SDL and the driver (Xlib's requests; with OpenGL, Mesa's), and the driver's
// threads do: those are counted apart, and the game's own allocations (everything
// else on its thread) must still be none. The X11 cases run where there is a display
// (the test command starts them under xvfb-run) and are skipped elsewhere.
#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "app/Game.h"
#include "app/MatchStats.h"
#include "app/Window.h"
#include "platform/input/Input.h"
#include "platform/render/RenderWorld.h"

using namespace vl;

// The game's call to present, seen on its way into SDL: what SDL and the driver
// allocate inside it is theirs, not the game's.
extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static const auto sdlPresent = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    test::DriverCall inDriver;
    sdlPresent(renderer);
}

namespace {

constexpr float DT = 1.0f / 60;

// Frames until `matches` more have ended, at most `limit`.
int playUntilEnded(WindowGame& w, std::uint64_t matches, int limit) {
    const std::uint64_t target = w.game().stats->matchesEnded + matches;
    int frames = 0;
    while (w.game().stats->matchesEnded < target && frames < limit) {
        if (!w.frame(DT)) break;
        ++frames;
    }
    return frames;
}

struct Display {
    const char* name;
    const char* videoDriver;
    bool software; // SDL's software renderer, else its OpenGL one
};

const Display DISPLAYS[] = {
    {"OffscreenSoftware", "offscreen", true},
    {"X11Software", "x11", true},
    // Its renderer makes a texture for art first drawn at a new size (Painter's exact
    // textures): those frames allocate, the others must not.
    {"X11OpenGL", "x11", false},
};

void PrintTo(const Display& d, std::ostream* os) { *os << d.name; }

class WindowAllocation : public ::testing::TestWithParam<Display> {};

} // namespace

TEST_P(WindowAllocation, TheGamesFramesAllocateNothingOnceWarm) {
    const Display& display = GetParam();
    ASSERT_TRUE(test::countsEveryAllocation()) << "this build cannot see the heap";
    const bool x11 = std::string(display.videoDriver) == "x11";
    if (x11 && !std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the test command runs this under xvfb-run)";
    setenv("SDL_VIDEODRIVER", display.videoDriver, 1);
    WindowConfig config;
    config.software = display.software;
    GameOptions options;
    options.assetsDir = VL_ASSETS_DIR;
    options.seed = 31;
    std::string error;
    auto w = WindowGame::open(config, options, /*autopilot=*/true, error);
    ASSERT_TRUE(w) << error;
    if (!display.software && w->window().softwareRenderer()) GTEST_SKIP() << "no OpenGL on this display";
    ASSERT_EQ(w->window().softwareRenderer(), display.software);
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
    long allocations = 0, newContentAllocations = 0, driverAllocations = 0;
    int frames = 0, newContentFrames = 0, allocatingFrames = 0;
    std::uint64_t drawCalls = 0;
    while (frames < 60 * 120 && (w->game().stats->matchesEnded < endedBefore + 2 || frames < 60 * 30)) {
        const auto made = painter.text().rasterisations() + painter.artRasterisations();
        test::startCountingAllocations();
        const bool open = w->frame(DT);
        const long driver = test::driverAllocations();
        const long n = test::stopCountingAllocations() - driver;
        driverAllocations += driver;
        ASSERT_TRUE(open);
        const bool newContent = painter.text().rasterisations() + painter.artRasterisations() != made;
        if (perFrame && (n || driver))
            std::fprintf(stderr, "frame %d: %ld allocations of the game's, %ld of the driver's%s\n", frames,
                         n, driver, newContent ? " (new content)" : "");
        allocations += n;
        newContentAllocations += newContent ? n : 0;
        allocatingFrames += n ? 1 : 0;
        newContentFrames += newContent ? 1 : 0;
        drawCalls += render.stats().drawCalls;
        ++frames;
    }
    const long expected = display.software ? 0 : newContentAllocations;
    EXPECT_EQ(allocations, expected) << "the game's own, in " << allocatingFrames << " of " << frames
                                     << " frames, " << newContentAllocations << " of them in the "
                                     << newContentFrames << " that rasterised something new";
    EXPECT_EQ(painter.text().evictions(), 0u) << "the text cache is too small for the match's texts";
    // Only text never shown before is rasterised: a label or a counter drawn again
    // unchanged comes from the cache, so rasterisations stay far below one a frame.
    EXPECT_LT(painter.text().rasterisations() - textsBefore, std::uint64_t(frames) / 20)
        << "unchanged text rasterised again";
    EXPECT_GE(w->game().stats->matchesEnded, endedBefore + 2)
        << "game overs and the records screen among them";
    EXPECT_GT(drawCalls, std::uint64_t(frames) * 20) << "the frames were drawn";
    // SDL's offscreen driver presents into memory it already has.
    if (!x11) {
        EXPECT_EQ(driverAllocations, 0) << "inside the present or on the driver's threads";
    }
    std::fprintf(stderr,
                 "%s: %d frames, %d with new content (%ld allocations there, %llu texts rasterised); "
                 "SDL and the driver: %.1f allocations a frame\n",
                 display.name, frames, newContentFrames, newContentAllocations,
                 static_cast<unsigned long long>(painter.text().rasterisations() - textsBefore),
                 static_cast<double>(driverAllocations) / frames);
    Input::get().setRawAxes(0, 0);
    Input::get().setEngineButton(false);
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowAllocation, ::testing::ValuesIn(DISPLAYS),
                         [](const ::testing::TestParamInfo<Display>& info) {
                             return std::string(info.param.name);
                         });
