// One frame of the game in its window saved as a PNG, on a fixed 1/60 s clock so two
// builds draw the same frame and their pictures can be compared pixel for pixel:
//
//   frame_shot OUT.png DATA_DIR [--match] [--frames N] [--gl] [--seed S] [--size WxH] [--settings]
//
// DATA_DIR is used as it is (copy a seeded one first: the game writes to it). Without
// --match the window stays on the records screen; with it the autopilot plays. The
// software renderer unless --gl; SDL_VIDEODRIVER picks the video driver.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Window.h"
#include "match/GameManager.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderWorld.h"

using namespace vl;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: frame_shot OUT.png DATA_DIR [--match] [--frames N] [--gl] [--seed S] "
                             "[--size WxH] [--settings]\n");
        return 2;
    }
    const std::string out = argv[1];
    bool match = false, gl = false, settings = false;
    int frames = 300;
    std::uint64_t seed = 1;
    int width = 1280, height = 720;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--match"))
            match = true;
        else if (!std::strcmp(argv[i], "--gl"))
            gl = true;
        else if (!std::strcmp(argv[i], "--settings"))
            settings = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 320 || height < 240) {
                std::fprintf(stderr, "frame_shot: --size wants WIDTHxHEIGHT, at least 320x240\n");
                return 2;
            }
        }
    }
    WindowConfig config;
    config.software = !gl;
    config.width = width;
    config.height = height;
    GameOptions options;
    options.assetsDir = VL_SHOT_ASSETS_DIR;
    options.dataDir = argv[2];
    options.seed = seed;
    std::string error;
    auto w = WindowGame::open(config, options, match, error);
    if (!w) {
        std::fprintf(stderr, "frame_shot: %s\n", error.c_str());
        return 1;
    }
    for (int i = 0; i < frames; ++i) {
        // The settings card opened over the records screen for the last frames.
        if (settings && i == frames - 10 && GameManager::Instance) {
            GameManager::Instance->CloseTutorial();
            GameManager::Instance->getSettingsScene();
        }
        if (!w->frame(1.0f / 60)) return 1;
    }
    // The frame just presented is still in the renderer's target.
    const Image img = w->game().render->captureFrame();
    if (!savePng(img, out)) {
        std::fprintf(stderr, "frame_shot: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
