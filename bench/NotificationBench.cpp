// A flood of notifications through the desktop push client on a real folder: what the
// watcher thread takes out of the folder a second, and what delivering one frame's
// share costs the main thread (the handler's three log lines to a real log file and
// its design event to a real analytics file). The drain rate of a flood is the lower
// of the watcher's rate and a frame's share (32) times the frame rate.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/sdk/DesktopPushClient.h"
#include "platform/sdk/JsonLinesAnalytics.h"
#include "platform/sdk/NotificationFolder.h"
#include "platform/sdk/Services.h"
#include "services/NotificationHandler.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

fs::path benchFolder(const char* name) {
    fs::path dir = fs::current_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / NotificationFolder::FOLDER_NAME);
    return dir;
}

// Files as the sender leaves them, named in the order sent.
void flood(const fs::path& data, int from, int count) {
    for (int n = from; n < from + count; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "%016d-7-0000abcd.json", n);
        std::ofstream(data / NotificationFolder::FOLDER_NAME / name)
            << R"({"title":"Vorlance","body":"A new arena opens )" << n << R"(","additionalData":{"k":"v"}})";
    }
}

void BM_WatcherTakesFromAFlood(benchmark::State& state) {
    const fs::path data = benchFolder("notify-bench");
    NotificationFolder folder(data.string());
    int sent = 0;
    std::int64_t taken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        flood(data, sent, 2000);
        sent += 2000;
        state.ResumeTiming();
        for (std::size_t got; (got = folder.take(64).size()) > 0;)
            taken += static_cast<std::int64_t>(got);
    }
    state.SetItemsProcessed(taken);
    fs::remove_all(data);
}
BENCHMARK(BM_WatcherTakesFromAFlood)->Unit(benchmark::kMillisecond);

// One frame's poll that delivers its share of a flood (32), with the handler logging.
void BM_FrameDeliveringAFlood(benchmark::State& state) {
    const fs::path data = benchFolder("notify-frame-bench");
    Log::setFile((data / "vorlance.log").string());
    Log::Sink quiet = Log::setSink([](LogLevel, std::string_view) {});
    {
        JsonLinesAnalytics analytics((data / "analytics.jsonl").string());
        Services::setAnalytics(&analytics);
        DesktopPushClient client(data.string(), {.watch = false});
        Services::setPush(&client);
        Scene scene{1};
        scene.createObject("NotificationHandler")->addComponent<NotificationHandler>();
        scene.load();
        int sent = 0;
        for (auto _ : state) {
            state.PauseTiming();
            flood(data, sent, 32);
            sent += 32;
            client.checkNow();
            state.ResumeTiming();
            client.poll(); // the frame's share: all 32
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(sent));
        Services::setPush(nullptr);
        Services::setAnalytics(nullptr);
    }
    Log::setSink(std::move(quiet));
    Log::setFile({});
    fs::remove_all(data);
}
BENCHMARK(BM_FrameDeliveringAFlood)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
