// What the sound costs: the mixer filling one frame's worth of samples (1/60 s) with
// every voice busy, on the audio thread; and the match frame on the main thread with
// its sound on SDL's disk driver beside the same frame silent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Synth.h"
#include "platform/ui/UISystem.h"

using namespace vl;

namespace {

void BM_MixOneFrameOfSoundEveryVoiceBusy(benchmark::State& state) {
    Mixer m;
    const int clip =
        m.addClip(Synth::render({{Wave::Triangle, 440, 110, 0, 0.005f, 0.1f, 0.5f, 0.45f}}, 44100));
    std::vector<float> out(735);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < Mixer::MAX_VOICES; ++i)
            m.play(clip);
        state.ResumeTiming();
        m.mix(out.data(), static_cast<int>(out.size()), 1);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixOneFrameOfSoundEveryVoiceBusy)->Unit(benchmark::kMicrosecond);

// Arg 0: silent; 1: the sound on SDL's disk driver.
void BM_MatchFrameWithSound(benchmark::State& state) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("vl-bench-sound-" + std::to_string(::getpid()) + ".raw"))
            .string();
    ::setenv("SDL_AUDIODRIVER", state.range(0) ? "disk" : "dummy", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    GameOptions opt;
    opt.assetsDir = VL_BENCH_ASSETS_DIR;
    opt.seed = 5;
    opt.audio = state.range(0) ? GameAudio::Start::Now : GameAudio::Start::Never;
    std::string error;
    auto game = Game::create(opt, error);
    if (!game) {
        state.SkipWithError(error.c_str());
        return;
    }
    UISystem ui(*game->scene, *game->render);
    addAutopilot(*game, 5);
    for (int i = 0; i < 600; ++i)
        game->step(1.0f / 60);
    for (auto _ : state)
        game->step(1.0f / 60);
    state.counters["heard"] = game->audio->audio().silent() ? 0 : 1;
    game.reset();
    std::filesystem::remove(file);
}
BENCHMARK(BM_MatchFrameWithSound)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
