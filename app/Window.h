#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/Game.h"
#include "platform/input/SdlInput.h"
#include "platform/render/Window.h"
#include "platform/sdk/DesktopShareSheet.h"
#include "platform/sdk/DesktopUrlOpener.h"
#include "platform/ui/UISystem.h"

namespace vl {

// The game in its window, as runWindow plays it: the window and its renderer, the
// game drawing through it, the desktop's link opener and share sheet, the UI and
// the event router. Tests drive a real window through it frame by frame.
class WindowGame {
public:
    // Opens the window and builds the game in it; null with a message when either
    // cannot start. options.renderer is set to the window's.
    static std::unique_ptr<WindowGame> open(const WindowConfig& config, GameOptions options, bool autopilot,
                                            std::string& error);
    ~WindowGame();
    WindowGame(const WindowGame&) = delete;
    WindowGame& operator=(const WindowGame&) = delete;

    // The game's step, as headless runs take it: a frame runs as many of these as the
    // time since the last one holds, at most MAX_STEPS_PER_FRAME (the rest is dropped),
    // so a match played here plays the same again headless.
    static constexpr float STEP = 1.0f / 60;
    static constexpr int MAX_STEPS_PER_FRAME = 4;
    // A frame this much short of a step still takes it: the pacer's frames jitter about it.
    static constexpr float STEP_SLACK = 0.002f;

    // One frame: the events, a commit of what a pause wrote, the game's steps for the
    // `elapsed` seconds and the drawn frame shown. False once the window is closing
    // (nothing stepped then).
    bool frame(float elapsed);
    // Sleeps out the rest of the frame; the seconds the next frame steps.
    float limitFrame();

    // The edges of the screen the display keeps (a notch, rounded corners), in points;
    // every frame's layout keeps clear of them at the window's pixel density.
    void setSafeArea(const Insets& points) { safeArea_ = points; }

    [[nodiscard]] Window& window() { return window_; }
    [[nodiscard]] Game& game() { return *game_; }

private:
    explicit WindowGame(const WindowConfig& config) : window_(config) {}
    // The UI, the event router and the autopilot on the game's current scene.
    void attachToScene();
    // A changed arena (Game::changeArena): what stands on the old scene goes first.
    void changeScene();
    Window window_;
    std::unique_ptr<Game> game_;
    DesktopUrlOpener opener_;
    DesktopShareSheet shareSheet_{opener_};
    std::unique_ptr<UISystem> ui_;
    std::unique_ptr<SdlInput> router_;
    Insets safeArea_;
    bool autopilot_ = false;
    std::uint64_t autopilotSeed_ = 1;
    float owed_ = 0; // seconds not yet stepped
};

// Plays the game in a window until it is closed; returns the exit code. `appLink`: the
// address the game was opened with (--open-url), unchecked. `software`: the software
// renderer even where a GPU's is offered.
int runWindow(const std::string& assetsDir, const std::string& dataDir, std::uint64_t seed, bool autopilot,
              int width = 1280, int height = 720, const std::string& appLink = {}, bool software = false,
              const Insets& safeArea = {});

} // namespace vl
