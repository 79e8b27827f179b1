// Match records: how many bytes a minute of play takes, for the autopilot and for a
// thumb that moves the stick and the boost every step, and how fast a record of one
// match replays headless (run it on one core: taskset -c N).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchRecord.h"
#include "app/MatchRecorder.h"
#include "app/MatchStats.h"
#include "app/Replay.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/input/Input.h"

using namespace vl;

namespace {

// After the autopilot in each step: the stick somewhere new and the boost flipped at will.
class Thumb : public Behaviour<Thumb> {
public:
    void update() override {
        Input::get().setRawAxes(rng_.range(-1.0f, 1.0f), rng_.range(-1.0f, 1.0f));
        Input::get().setEngineButton(rng_.range(0, 2) == 1);
    }

private:
    Random rng_{99};
};

struct Made {
    std::string record;
    double minutes = 0;
};

// The whole run of `minutes` of autopilot play, with or without the restless thumb.
Made playFor(double minutes, bool thumb) {
    GameOptions opt;
    opt.assetsDir = VL_BENCH_ASSETS_DIR;
    opt.seed = 5;
    std::string error;
    auto game = Game::create(opt, error);
    if (!game) return {};
    addAutopilot(*game, 5);
    if (thumb) game->scene->createObject("Thumb")->addComponent<Thumb>();
    const int steps = static_cast<int>(minutes * 3600);
    for (int i = 0; i < steps; ++i)
        game->step(1.0f / 60);
    Made m{game->recorder->runRecord(*game->prefs), minutes};
    Input::get().reset();
    return m;
}

void BM_RecordBytesPerMinute(benchmark::State& state) {
    const bool thumb = state.range(0) != 0;
    Made m;
    for (auto _ : state)
        m = playFor(10, thumb);
    state.counters["bytes_per_minute"] = static_cast<double>(m.record.size()) / m.minutes;
    state.SetLabel(thumb ? "a thumb changing the control every step" : "the autopilot");
}
BENCHMARK(BM_RecordBytesPerMinute)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The first match of a session, as the server would receive it: the menu before it, the match.
std::string firstMatchRecord() {
    GameOptions opt;
    opt.assetsDir = VL_BENCH_ASSETS_DIR;
    opt.seed = 5;
    std::string error;
    auto game = Game::create(opt, error);
    if (!game) return {};
    addAutopilot(*game, 5, 1);
    for (int i = 0; i < 60 * 600 && game->stats->matchesEnded == 0; ++i)
        game->step(1.0f / 60);
    std::string r = game->recorder->lastMatchRecord();
    Input::get().reset();
    return r;
}

void BM_ReplayOneMatch(benchmark::State& state) {
    const std::string record = firstMatchRecord();
    MatchRecord r;
    std::string error;
    if (!readMatchRecord(record, r, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        ReplayOutcome out;
        if (!replayRecord(record, VL_BENCH_ASSETS_DIR, out, error) || !out.reproduced) {
            state.SkipWithError(error.empty() ? out.line().c_str() : error.c_str());
            return;
        }
    }
    state.counters["matches_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["record_frames"] = r.steps;
}
BENCHMARK(BM_ReplayOneMatch)->Unit(benchmark::kMillisecond);

// Ten minutes of a session (many matches): minutes of play replayed per second.
void BM_ReplayTenMinutes(benchmark::State& state) {
    const Made m = playFor(10, false);
    std::string error;
    for (auto _ : state) {
        ReplayOutcome out;
        if (!replayRecord(m.record, VL_BENCH_ASSETS_DIR, out, error) || !out.reproduced) {
            state.SkipWithError(error.empty() ? out.line().c_str() : error.c_str());
            return;
        }
        state.counters["matches"] = out.matchesEnded;
    }
    state.counters["minutes_per_s"] =
        benchmark::Counter(m.minutes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplayTenMinutes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The last match of ten minutes of a session watched: the frames (of at most
// MatchWatch::CATCH_UP_SECONDS of steps each) until its replay has caught up to the
// match's start, with the headless renderer; the window's frames add the drawing of one
// step each.
void BM_WatchCatchUpAfterTenMinutes(benchmark::State& state) {
    GameOptions opt;
    opt.assetsDir = VL_BENCH_ASSETS_DIR;
    opt.seed = 5;
    std::string error;
    auto game = Game::create(opt, error);
    if (!game) {
        state.SkipWithError(error.c_str());
        return;
    }
    addAutopilot(*game, 5);
    for (int i = 0; i < 10 * 3600 || !game->canWatch(); ++i)
        game->step(1.0f / 60);
    int frames = 0;
    for (auto _ : state) {
        game->watchLastMatch();
        frames = 0;
        while (!game->watching() || game->watch()->phase == MatchWatch::Phase::CatchingUp) {
            game->watchFrame(1.0f / 60);
            ++frames;
        }
        state.counters["caught_up_steps"] = game->watch()->shownFrom;
        game->stopWatching();
        game->watchFrame(1.0f / 60);
    }
    state.counters["frames"] = frames;
    Input::get().reset();
}
BENCHMARK(BM_WatchCatchUpAfterTenMinutes)->Iterations(1)->Unit(benchmark::kSecond);
