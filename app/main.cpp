// vorlance: the game in a window, or headless on a fixed clock.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchStats.h"
#include "app/Window.h"
#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/Log.h"

namespace {

const char* kUsage =
    "usage: vorlance [options]\n"
    "  (no options)       play in a window\n"
    "  --headless         run the scene with no window on a fixed 1/60 s clock and print a summary\n"
    "  --frames N         frames to run headless (default 600)\n"
    "  --minutes M        minutes of game time to run headless (overrides --frames)\n"
    "  --seed S           seed of the match's random source (default 1)\n"
    "  --autopilot        press play and steer the player's knight with a seeded script\n"
    "  --matches N        with --autopilot: stop after N matches have ended\n"
    "  --data-dir DIR     keep preferences, logs and analytics in DIR instead of the user's data folder\n"
    "                     (headless runs without it store nothing, so they never touch a player's records)\n"
    "  --assets DIR       read scene.json and nickNames.txt from DIR\n"
    "  --size WxH         window size in points (default 1280x720)\n"
    "  --help             show this text\n";

bool parseCount(const char* text, long long min, long long max, long long& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

struct Args {
    bool headless = false;
    bool autopilot = false;
    long long frames = 600;
    long long minutes = -1;
    long long seed = 1;
    long long matches = -1;
    std::string dataDir;
    std::string assetsDir;
    int width = 1280, height = 720;
};

int parseArgs(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        std::string f = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vorlance: %s needs a value\n%s", name, kUsage);
                return nullptr;
            }
            return argv[++i];
        };
        if (f == "--help" || f == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (f == "--headless") {
            a.headless = true;
        } else if (f == "--autopilot") {
            a.autopilot = true;
        } else if (f == "--frames" || f == "--minutes" || f == "--seed" || f == "--matches") {
            const char* v = value(f.c_str());
            if (!v) return 2;
            long long* target = f == "--frames"    ? &a.frames
                                : f == "--minutes" ? &a.minutes
                                : f == "--seed"    ? &a.seed
                                                   : &a.matches;
            long long max = f == "--seed" ? 9007199254740991LL : 100000000LL;
            long long min = f == "--frames" || f == "--seed" ? 0 : 1;
            if (!parseCount(v, min, max, *target)) {
                std::fprintf(stderr, "vorlance: %s wants a whole number from %lld to %lld, not \"%s\"\n",
                             f.c_str(), min, max, v);
                return 2;
            }
        } else if (f == "--size") {
            const char* v = value("--size");
            if (!v) return 2;
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v, "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 320 ||
                h < 240 || w > 8192 || h > 8192) {
                std::fprintf(
                    stderr, "vorlance: --size wants WIDTHxHEIGHT between 320x240 and 8192x8192, not \"%s\"\n",
                    v);
                return 2;
            }
            a.width = w;
            a.height = h;
        } else if (f == "--data-dir" || f == "--assets") {
            const char* v = value(f.c_str());
            if (!v) return 2;
            (f == "--data-dir" ? a.dataDir : a.assetsDir) = v;
        } else {
            std::fprintf(stderr, "vorlance: unknown option \"%s\"\n%s", f.c_str(), kUsage);
            return 2;
        }
    }
    return -1;
}

int runHeadless(const Args& a) {
    if (!a.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(a.dataDir, ec);
        vl::Log::setFile((std::filesystem::path(a.dataDir) / "vorlance.log").string());
    }
    vl::GameOptions opt;
    opt.assetsDir = a.assetsDir;
    opt.dataDir = a.dataDir;
    opt.seed = static_cast<std::uint64_t>(a.seed);
    std::string error;
    auto game = vl::Game::create(opt, error);
    if (!game) {
        std::fprintf(stderr, "vorlance: %s\n", error.c_str());
        return 1;
    }
    vl::Autopilot* pilot = nullptr;
    if (a.autopilot) {
        pilot = game->scene->createObject("Autopilot")
                    ->addComponent<vl::Autopilot>(static_cast<std::uint64_t>(a.seed) * 7919u + 17u);
        pilot->playButton = game->refs.playButton;
        pilot->biggerStartButton = game->refs.biggerStartButton;
        if (a.matches > 0) pilot->matchesToPlay = static_cast<int>(a.matches);
    }
    const size_t piecesAtStart = vl::PoolManager::Instance ? vl::PoolManager::Instance->activeList.size() : 0;
    const size_t botsAtStart = vl::GameManager::Instance ? vl::GameManager::Instance->knights.size() : 0;
    const float dt = 1.0f / 60.0f;
    long long frames = a.minutes > 0 ? a.minutes * 60 * 60 : a.frames;
    for (long long i = 0; i < frames; ++i) {
        game->step(dt);
        if (a.matches > 0 && game->stats->matchesEnded >= static_cast<std::uint64_t>(a.matches)) break;
    }

    const vl::MatchStats& s = *game->stats;
    auto* gm = vl::GameManager::Instance;
    double minutes = s.simulatedSeconds / 60.0;
    std::printf("vorlance headless: %llu frames, %.1f s of game time, seed %lld\n",
                static_cast<unsigned long long>(s.frames), s.simulatedSeconds, a.seed);
    std::printf("fighters registered: %zu (%zu bots and the player)\n",
                vl::AIManager::Instance ? vl::AIManager::Instance->knights.size() : 0, botsAtStart);
    std::printf("pieces at scene start: %zu\n", piecesAtStart);
    std::printf("pieces in play: %zu (most at once: %zu)\n",
                vl::PoolManager::Instance ? vl::PoolManager::Instance->activeList.size() : 0,
                s.mostPiecesInPlay);
    std::printf("kills: %llu (%.1f per minute), largest spear: %.2f\n",
                static_cast<unsigned long long>(s.kills), minutes > 0 ? s.kills / minutes : 0.0,
                s.largestSpear);
    std::printf("boosts started: %llu, bot edge-zone entries: %llu (%llu bot-frames)\n",
                static_cast<unsigned long long>(s.boostsStarted),
                static_cast<unsigned long long>(s.edgeEntries),
                static_cast<unsigned long long>(s.edgeFrames));
    std::printf("bots entering Farming: %llu, Targetting: %llu\n",
                static_cast<unsigned long long>(s.farmingEntries),
                static_cast<unsigned long long>(s.targettingEntries));
    std::printf("fighter-frames outside the arena: %llu, non-finite positions: %llu\n",
                static_cast<unsigned long long>(s.outOfBounds), static_cast<unsigned long long>(s.notFinite));
    if (pilot) {
        std::printf("matches started: %d, ended: %llu; player score %d, kills %d\n", pilot->matchesStarted,
                    static_cast<unsigned long long>(s.matchesEnded), gm ? gm->playerScore : 0,
                    gm ? gm->playerKillCount : 0);
    }
    std::string pools = s.poolProblems();
    std::printf("pools: %s\n", pools.empty() ? "every copy accounted for" : pools.c_str());
    return (s.outOfBounds == 0 && s.notFinite == 0 && pools.empty()) ? 0 : 3;
}

} // namespace

int main(int argc, char** argv) {
    Args a;
    int rc = parseArgs(argc, argv, a);
    if (rc >= 0) return rc;
    if (a.assetsDir.empty()) a.assetsDir = vl::defaultAssetsDir(argv[0]);
    if (a.headless) return runHeadless(a);
    return vl::runWindow(a.assetsDir, a.dataDir, static_cast<std::uint64_t>(a.seed), a.autopilot, a.width,
                         a.height);
}
