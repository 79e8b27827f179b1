/*
 * Times the engine's component updates and its routines on scenes with no physics or rendering.
 * One case steps a thousand objects whose components turn, move and count; the other two start
 * routines that either end at once or wait for one frame. Each scene is filled and loaded before
 * its timed loop begins.
 */
#include <benchmark/benchmark.h>

#include "platform/engine/Scene.h"

using namespace vl;

namespace {

// A light per-frame component, like a steering or animation step.
class Spinner : public Behaviour<Spinner> {
public:
    float speed = 1;
    void update() override {
        GameObject* o = gameObject();
        o->setLocalRotation(Quat::nlerp(o->localRotation(), Quat::fromDegrees(speed * 90), deltaTime()));
        o->setLocalPosition(
            {o->localPosition().x + speed * deltaTime(), o->localPosition().y, o->localPosition().z});
    }
};

class Ticker : public Behaviour<Ticker> {
public:
    int ticks = 0;
    void start() override { startRoutine(loop()); }
    Routine loop() {
        for (;;) {
            ++ticks;
            // At 1/60 s a step, a 0.1 s wait spans about six frames, so in most frames this
            // routine stays suspended.
            co_await waitSeconds(0.1);
        }
    }
};

void BM_FrameLoop1000Objects3Components(benchmark::State& state) {
    Scene scene;
    for (int i = 0; i < 1000; ++i) {
        auto* o = scene.createObject("obj");
        // Speeds repeat 0 to 6, while the second Spinner on each object keeps its default of 1.
        o->addComponent<Spinner>()->speed = float(i % 7);
        o->addComponent<Spinner>();
        o->addComponent<Ticker>();
    }
    scene.load();
    // One untimed step keeps first-frame work out of the measurement.
    scene.step(1.0f / 60);
    for (auto _ : state)
        scene.step(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_FrameLoop1000Objects3Components);

class Starter : public Behaviour<Starter> {
public:
    Routine oneWait() { co_await nextFrame(); }
    Routine instant() { co_return; }
};

void BM_RoutineStartAndEnd(benchmark::State& state) {
    Scene scene;
    auto* s = scene.createObject("s")->addComponent<Starter>();
    scene.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(s->startRoutine(s->instant()));
}
BENCHMARK(BM_RoutineStartAndEnd);

void BM_RoutineStartResume1000(benchmark::State& state) {
    Scene scene;
    auto* s = scene.createObject("s")->addComponent<Starter>();
    scene.load();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            s->startRoutine(s->oneWait());
        scene.step(1.0f / 60); // every routine resumes once and ends
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RoutineStartResume1000);

} // namespace

BENCHMARK_MAIN();
