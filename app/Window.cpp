/*
 * Runs the game in a desktop window. runWindow claims the data folder, opens a session and calls
 * frame and limitFrame in turn until the window closes, each wait's result being the next frame's
 * elapsed time. A frame pumps events, saves, swaps the scene if asked, then advances either the
 * watched match or the live one in fixed steps before presenting. The UI and router are built on
 * the current scene, so they are remade whenever it is.
 */
#include "app/Window.h"
#include "app/NotifyCommand.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/WatchKeys.h"
#include "platform/engine/HugePages.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/input/SdlInput.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Window.h"
#include "platform/sdk/DesktopShareSheet.h"
#include "platform/sdk/DesktopUrlOpener.h"
#include "platform/sdk/Services.h"
#include "platform/store/DataFolder.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"

namespace vl {

namespace {

std::string userDataDir() {
    char* p = SDL_GetPrefPath("Vorlance", "Vorlance");
    // An empty result makes runWindow skip the claim and start the game without a data folder.
    if (!p) return {};
    std::string dir = p;
    SDL_free(p);
    return dir;
}

// A message box needs a real display; with none (or SDL's offscreen and dummy
// drivers) the line on standard error is all there is.
bool canShowWindow() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // Decided before the subsystem is quit, as the driver's name belongs to SDL.
    const bool real = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}
} // namespace

int runWindow(const std::string& assetsDir, const std::string& dataDirArg, std::uint64_t seed, bool autopilot,
              int width, int height, const std::string& appLink, bool software, const Insets& safeArea) {
    std::string dataDir = dataDirArg.empty() ? userDataDir() : dataDirArg;
    std::shared_ptr<DataFolder> folder;
    if (!dataDir.empty()) {
        std::string error;
        if (int rc = claimDataFolder(dataDir, folder, error); rc != 0) {
            // A link opened while a game runs there is that game's.
            if (rc == EXIT_DATA_FOLDER_IN_USE && handLinkToRunningGame(dataDir, appLink)) return 0;
            std::fprintf(stderr, "vorlance: %s\n", error.c_str());
            if (canShowWindow()) {
                std::string text = error;
                // The message serves twice: as it stands after "vorlance: " on standard error, and
                // as a sentence with a capital and a full stop in the box.
                if (!text.empty())
                    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
                SDL_ShowSimpleMessageBox(rc == EXIT_DATA_FOLDER_IN_USE ? SDL_MESSAGEBOX_INFORMATION
                                                                       : SDL_MESSAGEBOX_ERROR,
                                         "Vorlance", (text + ".").c_str(), nullptr);
            }
            return rc;
        }
    }

    WindowConfig config;
    config.width = width;
    config.height = height;
    config.software = software;
    GameOptions opt;
    opt.assetsDir = assetsDir;
    opt.dataDir = dataDir;
    opt.folder = folder;
    opt.seed = seed;
    opt.appLink = appLink;
    opt.audio = GameAudio::Start::Now;
    std::string error;
    auto session = WindowGame::open(config, opt, autopilot, error);
    if (!session) {
        std::fprintf(stderr, "vorlance: %s\n", error.c_str());
        return 1;
    }
    session->setSafeArea(safeArea);
    // No frame has been timed yet, so the first is given a sixtieth of a second.
    float dt = 1.0f / 60.0f;
    while (session->frame(dt))
        dt = session->limitFrame();
    return 0;
}

// The window comes first because the game draws with its renderer. On failure this returns null
// with `error` filled, and the half-made object goes through the destructor with no game.
std::unique_ptr<WindowGame> WindowGame::open(const WindowConfig& config, GameOptions options, bool autopilot,
                                             std::string& error) {
    std::unique_ptr<WindowGame> w(new WindowGame(config));
    if (!w->window_.ok()) {
        error = "cannot open a window (" + w->window_.error() + "); try --headless";
        return nullptr;
    }
    options.renderer = w->window_.renderer();
    w->game_ = Game::create(options, error);
    if (!w->game_) return nullptr;
    hugepages::gatherHeap(); // the scene and its pools are made
    Services::setUrlOpener(&w->opener_);
    Services::setShareSheet(&w->shareSheet_);
    w->autopilot_ = autopilot;
    // Derived from the arena's seed, so the same seed gives the same autopilot: seed 2 gives 2 *
    // 7919 + 17 = 15855.
    w->autopilotSeed_ = options.seed * 7919u + 17u;
    w->attachToScene();
    Log::info("the arena's seed: " + std::to_string(options.seed));
    return w;
}

void WindowGame::attachToScene() {
    ui_ = std::make_unique<UISystem>(*game_->scene, *game_->render);
    router_ = std::make_unique<SdlInput>(Input::get(), ui_.get());
    // A watched match is played by its record alone: the window's pauses are the record's.
    window_.attachScene(game_->watching() ? nullptr : game_->scene.get());
    // Added again for each new scene, but not to a watched one, whose moves come from the record.
    if (autopilot_ && !game_->watching()) addAutopilot(*game_, autopilotSeed_);
}

void WindowGame::changeScene() {
    // Taken down in reverse order of use: the window lets go of the scene, then the router goes
    // before the UI it points to, and the UI before the scene it was built on.
    window_.attachScene(nullptr);
    router_.reset();
    ui_.reset();
    game_->rebuildScene();
    attachToScene();
}

WindowGame::~WindowGame() {
    // Without a game the services were never set. Otherwise they hold pointers to this object's
    // members and must be cleared before those go.
    if (!game_) return;
    Services::setShareSheet(nullptr);
    Services::setUrlOpener(nullptr);
}

bool WindowGame::frame(float elapsed) {
    Input::get().beginFrame();
    // Made afresh each frame because it refers to the router, which changeScene replaces; it must
    // not be used after that call.
    WatchKeys keys(*router_, *game_);
    const bool open = window_.pumpEvents(keys);
    game_->commit(); // what a pause wrote is saved before the app may be stopped
    if (!open) return false;
    game_->inBackground = window_.paused();
    if (game_->arenaChangePending()) changeScene();
    if (game_->watching()) {
        Input::get().reset();
        // Only ever set here, so coming back to the window does not resume the match by itself.
        if (window_.paused()) game_->watch()->paused = true; // it waits for the player's return
        if (Canvas* canvas = game_->refs.canvas) {
            const ScreenMetrics m = window_.metrics();
            canvas->safeInsets = {safeArea_.top * m.scaleY(), safeArea_.right * m.scaleX(),
                                  safeArea_.bottom * m.scaleY(), safeArea_.left * m.scaleX()};
        }
        game_->watchFrame(elapsed);
        // Time left over from live play is dropped, so it is not played as steps once watching
        // ends.
        owed_ = 0;
        window_.present();
        return true;
    }
    if (Canvas* canvas = game_->refs.canvas) {
        // A turn or a move to another screen changes the density; the layout follows the same frame.
        const ScreenMetrics m = window_.metrics();
        const float sx = m.scaleX(), sy = m.scaleY();
        canvas->safeInsets = {safeArea_.top * sy, safeArea_.right * sx, safeArea_.bottom * sy,
                              safeArea_.left * sx};
    }
    owed_ += elapsed;
    // After a long stall the excess time is thrown away: the match falls behind the clock instead
    // of running a burst of steps.
    if (owed_ > MAX_STEPS_PER_FRAME * STEP) owed_ = MAX_STEPS_PER_FRAME * STEP;
    // With 2.5 steps owed, two run and half a step waits for the next frame. The slack lets a
    // frame that falls short by a hair still step; owed_ then dips just below zero and the next
    // frame makes it up.
    for (bool first = true; owed_ >= STEP - STEP_SLACK; first = false) {
        // The presses and menu keys of the frame count once, in its first step.
        if (!first) Input::get().beginFrame();
        game_->step(STEP);
        owed_ -= STEP;
    }
    window_.present();
    return true;
}

// The rate is read from the current scene each time, so a rebuilt scene's own target applies at
// once.
float WindowGame::limitFrame() { return window_.limitFrame(game_->scene->time().targetFrameRate); }

} // namespace vl
