// The frame in which a match ends, on a real data folder: the game-over sequence
// writes the last and best records, the kill total and a flag to the SQLite store.
// Only that frame is timed; the frames of play before it are not.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchStats.h"
#include "platform/engine/Scene.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

// A data folder beside the build, so the store syncs to the disk a player has
// (a temp folder may be in memory).
fs::path benchFolder(const char* name) {
    fs::path dir = fs::current_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

void BM_GameOverFrame(benchmark::State& state) {
    const fs::path dir = benchFolder("records-bench");
    {
        GameOptions opt;
        opt.dataDir = dir.string();
        opt.seed = 7;
        std::string error;
        auto game = Game::create(opt, error);
        if (!game) {
            state.SkipWithError(error.c_str());
            return;
        }
        addAutopilot(*game, 7);
        for (auto _ : state) {
            const auto ended = game->stats->matchesEnded;
            for (;;) {
                const auto t0 = std::chrono::steady_clock::now();
                game->step(1.0f / 60);
                const auto t1 = std::chrono::steady_clock::now();
                if (game->stats->matchesEnded != ended) {
                    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
                    break;
                }
            }
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_GameOverFrame)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
