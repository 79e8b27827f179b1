// Cost of a frame at 1280x720 with the software renderer under SDL's offscreen
// driver: 41 knights (head, shadow, hand, lance, name, trail), 200 pieces and the
// HUD (six scoreboard rows, counters, clock, boost bar and button, joystick).
// The second case gives the knights the game's own lances (2 x 0.72 units, spear
// sizes 1 to 10, so 2 to 20 units long), which cover far more of the screen.

#include <benchmark/benchmark.h>

#include <cstdlib>

#define VL_DEMO_NO_MAIN
#include "render_demo.cpp"

namespace {

struct FrameRig {
    std::unique_ptr<Window> window;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<RenderWorld> world;
    std::unique_ptr<UISystem> ui;
    Arena arena;
    explicit FrameRig(bool headless, bool gameLances = false) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        scene = std::make_unique<Scene>();
        if (headless) {
            world = std::make_unique<RenderWorld>(*scene, 1280, 720);
        } else {
            window = std::make_unique<Window>(WindowConfig{
                .title = "bench", .width = 1280, .height = 720, .software = true, .hidden = true});
            world = std::make_unique<RenderWorld>(*scene, window->renderer());
        }
        world->setArenaBounds(-60, -40, 60, 40);
        auto* cam = scene->createObject("camera")->addComponent<Camera>();
        cam->orthographicSize = 9;
        ui = std::make_unique<UISystem>(*scene, *world);
        buildDemoHud(*scene);
        // Everything inside the 32 x 18 view: the worst case.
        arena = buildArena(*scene, 41, 200, {0, 0}, {14, 7.5f}, 11);
        scene->load(); // renderables are listed from here on
        if (gameLances) {
            for (size_t i = 0; i < arena.knights.size(); ++i) {
                const float spear = 1.0f + float(i % 10); // the spear's x scale
                for (Renderable* r : Renderable::listed()) {
                    auto* s = dynamic_cast<Sprite*>(r);
                    if (!s || s->shape != Shape::Lance ||
                        s->gameObject()->parent()->parent() != arena.knights[i].root)
                        continue;
                    s->size = {2.0f * spear, 0.72f};
                    s->offset = {-1.0f * spear, 0};
                }
            }
        }
        for (int f = 0; f < 45; ++f)
            step(f); // trails grow to their length, caches fill
    }
    int frame = 45;
    void step(int f) {
        moveKnights(arena, f);
        // Keep the knights in view: wrap them around the camera.
        for (auto& k : arena.knights) {
            Vec3 p = k.root->localPosition();
            if (p.x > 15) p.x -= 30;
            if (p.x < -15) p.x += 30;
            if (p.y > 8) p.y -= 16;
            if (p.y < -8) p.y += 16;
            k.root->setLocalPosition(p);
        }
        scene->step(1.0f / 60);
        if (window) window->present();
    }
};

void BM_Frame1280x720Software(benchmark::State& state) {
    FrameRig rig(false);
    for (auto _ : state)
        rig.step(rig.frame++);
    state.counters["drawn"] = rig.world->stats().drawn;
    state.counters["calls"] = double(rig.world->stats().drawCalls);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame1280x720Software)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Frame1280x720SoftwareGameLances(benchmark::State& state) {
    FrameRig rig(false, true);
    for (auto _ : state)
        rig.step(rig.frame++);
    state.counters["calls"] = double(rig.world->stats().drawCalls);
}
BENCHMARK(BM_Frame1280x720SoftwareGameLances)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FrameHeadless(benchmark::State& state) {
    FrameRig rig(true);
    for (auto _ : state)
        rig.step(rig.frame++);
    state.counters["drawn"] = rig.world->stats().drawn;
}
BENCHMARK(BM_FrameHeadless)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
