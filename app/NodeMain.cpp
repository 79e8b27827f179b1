// vorlance-node: the seeded headless match built with the page's compiler and C library,
// run under Node.js, so that the test command sees a match play in the page as natively:
//   node vorlance-node.js [--frames N] [--seed S] [--bots N] [--autopilot] [--assets-dir DIR]
//                         [--data-dir DIR]
// It prints the frames played and the transform hash, as `vorlance --headless` does. With
// --data-dir the game keeps what it stores in DIR on the disk, as the page does in /data.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchStats.h"

namespace {

bool number(const char* text, long long low, long long high, long long& out) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (!text[0] || *end || v < low || v > high) return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    long long frames = 600, seed = 1, bots = 0;
    bool autopilot = false;
    std::string assets, data;
    for (int i = 1; i < argc; ++i) {
        const std::string f = argv[i];
        const bool hasValue = i + 1 < argc;
        if (f == "--autopilot") {
            autopilot = true;
        } else if (f == "--frames" && hasValue && number(argv[i + 1], 1, 10'000'000, frames)) {
            ++i;
        } else if (f == "--seed" && hasValue && number(argv[i + 1], 0, 0x7fffffffffffffffll, seed)) {
            ++i;
        } else if (f == "--bots" && hasValue && number(argv[i + 1], 1, 4000, bots)) {
            ++i;
        } else if (f == "--assets-dir" && hasValue) {
            assets = argv[++i];
        } else if (f == "--data-dir" && hasValue) {
            data = argv[++i];
        } else {
            std::fprintf(stderr, "vorlance-node: %s is not understood (see the file's header)\n", argv[i]);
            return 2;
        }
    }
    vl::GameOptions opt;
    opt.assetsDir = assets.empty() ? vl::defaultAssetsDir(argv[0]) : assets;
    opt.dataDir = data;
    opt.seed = static_cast<std::uint64_t>(seed);
    opt.botCount = static_cast<int>(bots);
    std::string error;
    auto game = vl::Game::create(opt, error);
    if (!game) {
        std::fprintf(stderr, "vorlance-node: %s\n", error.c_str());
        return 1;
    }
    // The autopilot as `vorlance --headless --autopilot` seeds it.
    if (autopilot) vl::addAutopilot(*game, static_cast<std::uint64_t>(seed) * 7919u + 17u, -1);
    for (long long i = 0; i < frames; ++i)
        game->step(1.0f / 60.0f);
    game->commit();
    const vl::MatchStats& s = *game->stats;
    std::printf("vorlance-node: %llu frames, seed %lld\n", static_cast<unsigned long long>(s.frames), seed);
    std::printf("transform hash: %016llx\n", static_cast<unsigned long long>(s.transformHash));
    return 0;
}
