// The frames of the game's window around the arrival of a promoted app's icon: the
// local cross-promotion service on loopback serves one 1024 x 1024 icon, the game runs
// in a real window (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise) on
// a fresh data folder, and every frame is timed from its start to its present:
//
//   icon_frame_bench [--frames N] [--runs N]
//
// For each icon (noise as a JPEG, one colour as a PNG) it prints the slowest frame of
// each run, with the promotion downloaded (a fresh store) and then read back from the
// store (a second launch on the same folder), and the frame the promotion arrived in.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/PromoService.h"
#include "app/Window.h"
#include "platform/render/Capture.h"
#include "services/CrossPromotionHandler.h"

using namespace vl;
using Clock = std::chrono::steady_clock;

namespace {

std::string noiseJpeg(int side, int quality) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 24, SDL_PIXELFORMAT_RGB24);
    std::mt19937 rng(7);
    for (int y = 0; y < side; ++y) {
        auto* row = static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch;
        for (int x = 0; x < side * 3; ++x)
            row[x] = static_cast<std::uint8_t>(rng());
    }
    std::vector<char> buf(8 << 20);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    IMG_SaveJPG_RW(s, rw, 0, quality);
    const auto size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return {buf.data(), static_cast<std::size_t>(std::max<Sint64>(size, 0))};
}

std::string solidPng(int side) {
    Image img(side, side, 4);
    for (std::size_t i = 0; i < img.px.size(); i += 4) {
        img.px[i] = 40;
        img.px[i + 1] = 160;
        img.px[i + 2] = 90;
        img.px[i + 3] = 255;
    }
    return test::pngBytes(img);
}

struct Run {
    double worstMs = 0, medianMs = 0, firstMs = 0, arrivalMs = 0;
    int worstAt = -1;
    int arrivedAt = -1;
};

// One launch of the windowed game on `dataDir` for `frames` frames.
Run launch(const std::string& dataDir, int frames) {
    Run run;
    WindowConfig config;
    config.software = true;
    GameOptions options;
    options.assetsDir = VL_BENCH_ASSETS_DIR;
    options.dataDir = dataDir;
    std::string error;
    auto w = WindowGame::open(config, options, false, error);
    if (!w) {
        std::fprintf(stderr, "icon_frame_bench: %s\n", error.c_str());
        std::exit(1);
    }
    std::vector<double> ms;
    auto next = Clock::now();
    for (int i = 0; i < frames; ++i) {
        next += std::chrono::microseconds(16667);
        const auto t0 = Clock::now();
        if (!w->frame(1.0f / 60)) break;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (run.arrivedAt < 0 && CrossPromotionHandler::CrosspromoLoaded()) run.arrivedAt = i;
        std::this_thread::sleep_until(next);
    }
    // The first frame builds the records screen's text and art: not the icon's doing.
    std::vector<double> after(ms.begin() + std::min<std::size_t>(ms.size(), 1), ms.end());
    if (!after.empty()) {
        const auto worst = std::max_element(after.begin(), after.end());
        run.worstMs = *worst;
        run.worstAt = static_cast<int>(worst - after.begin()) + 1;
    }
    if (run.arrivedAt >= 0) run.arrivalMs = ms[static_cast<std::size_t>(run.arrivedAt)];
    run.firstMs = ms.empty() ? 0 : ms[0];
    std::sort(after.begin(), after.end());
    run.medianMs = after.empty() ? 0 : after[after.size() / 2];
    return run;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 240, runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[++i]);
    }
    setenv("SDL_VIDEODRIVER", getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "offscreen", 1);
    struct Icon {
        const char* what;
        std::string name, bytes;
    };
    std::vector<Icon> icons{{"1024x1024 noise JPEG", "noise.jpg", noiseJpeg(1024, 27)},
                            {"1024x1024 solid PNG", "solid.png", solidPng(1024)}};
    {
        // The same launch with the promotion off: what the frames cost without any icon.
        test::TempFolder data("vl-icon-data");
        unsetenv("VORLANCE_CROSS_PROMOTION_URL");
        unsetenv("VORLANCE_CROSS_PROMOTION_KEY");
        const Run off = launch(data.path.string(), frames);
        std::printf("no promotion: worst frame after the first %.1f ms (frame %d), median %.1f, first %.1f\n",
                    off.worstMs, off.worstAt, off.medianMs, off.firstMs);
    }
    for (const Icon& icon : icons) {
        std::printf("%s, %zu bytes\n", icon.what, icon.bytes.size());
        for (int r = 0; r < runs; ++r) {
            test::TempFolder site("vl-icon-site"), data("vl-icon-data");
            const std::string key = test::makeKey();
            test::Promotion promotion;
            promotion.icon = icon.name;
            promotion.writeTo(site);
            site.write(icon.name, icon.bytes);
            test::PromoService service(site.path, key);
            if (service.base().empty()) {
                std::fprintf(stderr, "icon_frame_bench: the local service did not start\n");
                return 1;
            }
            setenv("VORLANCE_CROSS_PROMOTION_URL", service.base().c_str(), 1);
            setenv("VORLANCE_CROSS_PROMOTION_KEY", key.c_str(), 1);
            const Run downloaded = launch(data.path.string(), frames);
            const Run cached = launch(data.path.string(), frames);
            const std::pair<const char*, Run> both[] = {{"downloaded", downloaded},
                                                        {"from the store", cached}};
            for (const auto& [what, run] : both)
                std::printf(
                    "  run %d, %s: worst frame after the first %.1f ms (frame %d), median %.1f, first "
                    "%.1f; the promotion arrived in frame %d (%.1f ms)\n",
                    r + 1, what, run.worstMs, run.worstAt, run.medianMs, run.firstMs, run.arrivedAt,
                    run.arrivalMs);
            std::fflush(stdout);
        }
    }
    return 0;
}
