#include "app/Window.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>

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
} // namespace

int runWindow(const std::string& assetsDir, const std::string& dataDirArg, std::uint64_t seed, bool autopilot,
              int width, int height) {
    std::string dataDir = dataDirArg.empty() ? userDataDir() : dataDirArg;
    if (!dataDir.empty()) Log::setFile((std::filesystem::path(dataDir) / "vorlance.log").string());

    WindowConfig config;
    config.width = width;
    config.height = height;
    Window window(config);
    if (!window.ok()) {
        std::fprintf(stderr, "vorlance: cannot open a window (%s); try --headless\n", SDL_GetError());
        return 1;
    }
    GameOptions opt;
    opt.assetsDir = assetsDir;
    opt.dataDir = dataDir;
    opt.seed = seed;
    opt.renderer = window.renderer();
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
        auto* pilot = game->scene->createObject("Autopilot")->addComponent<Autopilot>(seed * 7919u + 17u);
        pilot->playButton = game->refs.playButton;
        pilot->biggerStartButton = game->refs.biggerStartButton;
    }

    float dt = 1.0f / 60.0f;
    for (;;) {
        Input::get().beginFrame();
        if (!window.pumpEvents(router)) break;
        game->step(dt);
        window.present();
        dt = window.limitFrame(game->scene->time().targetFrameRate);
    }
    Services::setShareSheet(nullptr);
    Services::setUrlOpener(nullptr);
    return 0;
}

} // namespace vl
