#include "app/Window.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/Autopilot.h"
#include "app/DesktopShareSheet.h"
#include "app/DesktopUrlOpener.h"
#include "app/Game.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/input/SdlInput.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Window.h"
#include "platform/sdk/Services.h"
#include "platform/store/DataFolder.h"
#include "platform/ui/UISystem.h"

namespace vl {

namespace {
std::string userDataDir() {
    char* p = SDL_GetPrefPath("Vorlance", "Vorlance");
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
    const bool real = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}
} // namespace

int runWindow(const std::string& assetsDir, const std::string& dataDirArg, std::uint64_t seed, bool autopilot,
              int width, int height, const std::string& appLink, bool software) {
    std::string dataDir = dataDirArg.empty() ? userDataDir() : dataDirArg;
    std::shared_ptr<DataFolder> folder;
    if (!dataDir.empty()) {
        std::string message;
        if (int rc = claimDataFolder(dataDir, folder, message); rc != 0) {
            std::fprintf(stderr, "vorlance: %s\n", message.c_str());
            if (canShowWindow()) {
                std::string text = message;
                if (!text.empty())
                    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
                SDL_ShowSimpleMessageBox(rc == kExitDataFolderInUse ? SDL_MESSAGEBOX_INFORMATION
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
    Window window(config);
    if (!window.ok()) {
        std::fprintf(stderr, "vorlance: cannot open a window (%s); try --headless\n", SDL_GetError());
        return 1;
    }
    GameOptions opt;
    opt.assetsDir = assetsDir;
    opt.dataDir = dataDir;
    opt.folder = folder;
    opt.seed = seed;
    opt.renderer = window.renderer();
    opt.appLink = appLink;
    std::string error;
    auto game = Game::create(opt, error);
    if (!game) {
        std::fprintf(stderr, "vorlance: %s\n", error.c_str());
        return 1;
    }
    DesktopUrlOpener opener;
    Services::setUrlOpener(&opener);
    DesktopShareSheet shareSheet(opener);
    Services::setShareSheet(&shareSheet);
    UISystem ui(*game->scene, *game->render);
    SdlInput router(Input::get(), &ui);
    window.attachScene(game->scene.get());
    if (autopilot) {
        addAutopilot(*game, seed * 7919u + 17u);
    }

    float dt = 1.0f / 60.0f;
    for (;;) {
        Input::get().beginFrame();
        const bool open = window.pumpEvents(router);
        game->commit(); // what a pause wrote is saved before the app may be stopped
        if (!open) break;
        game->step(dt);
        window.present();
        dt = window.limitFrame(game->scene->time().targetFrameRate);
    }
    Services::setShareSheet(nullptr);
    Services::setUrlOpener(nullptr);
    return 0;
}

} // namespace vl
