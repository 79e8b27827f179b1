// A frame of the whole match headless (40 bots, the pieces, physics, registry
// queries, scoreboard), and beside it a bare Box2D world with the same bodies and
// sensors stepping alone, so the cost of the game above the physics reads as a ratio.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/Game.h"
#include "base/PoolManager.h"
#include "platform/engine/Random.h"

using namespace vl;

namespace {

std::unique_ptr<Game> makeGame() {
    GameOptions opt;
    opt.seed = 5;
    std::string error;
    auto g = Game::create(opt, error);
    if (!g) std::fprintf(stderr, "scene: %s\n", error.c_str());
    return g;
}

void BM_FullSceneFrame(benchmark::State& state) {
    auto game = makeGame();
    if (!game) {
        state.SkipWithError("scene did not build");
        return;
    }
    for (int i = 0; i < 600; ++i)
        game->step(1.0f / 60); // past the start-up spread
    for (auto _ : state)
        game->step(1.0f / 60);
    state.counters["pieces"] = static_cast<double>(PoolManager::Instance->activeList.size());
}
BENCHMARK(BM_FullSceneFrame)->Unit(benchmark::kMicrosecond);

// The same bodies as the match: 41 knights with a hit box and a spear-tip sensor,
// and the pieces a match keeps in play, moving as knights do.
void BM_BareBox2DWorld(benchmark::State& state) {
    const int pieces = static_cast<int>(state.range(0));
    b2World world(b2Vec2(0, 0));
    world.SetAllowSleeping(false);
    Random rng(9);
    struct Knight {
        b2Body* body;
        b2Fixture* tip;
        float heading;
    };
    std::vector<Knight> knights;
    auto box = [](float hx, float hy, b2Vec2 c) {
        b2PolygonShape s;
        s.SetAsBox(hx, hy, c, 0);
        return s;
    };
    auto addSensor = [](b2Body* b, const b2PolygonShape& shape) {
        b2FixtureDef fd;
        fd.isSensor = true;
        fd.density = 1;
        fd.shape = &shape;
        return b->CreateFixture(&fd);
    };
    // A dynamic body at a random place with one sensor box; knights turn by steering only.
    auto sensorBody = [&](float damping, const b2PolygonShape& shape) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(rng.range(-50.f, 50.f), rng.range(-50.f, 50.f));
        bd.fixedRotation = true;
        bd.linearDamping = damping;
        b2Body* b = world.CreateBody(&bd);
        addSensor(b, shape);
        return b;
    };
    for (int i = 0; i < 41; ++i) {
        b2Body* b = sensorBody(0, box(0.45f, 0.45f, {0, 0}));
        knights.push_back({b, addSensor(b, box(0.27f, 0.16f, {-1.7f, 0})), rng.range(0.f, 6.28f)});
    }
    for (int i = 0; i < pieces; ++i) {
        sensorBody(3, box(0.3f, 0.3f, {0, 0}));
    }
    for (auto _ : state) {
        for (Knight& k : knights) {
            k.heading += 0.02f;
            k.body->SetLinearVelocity(b2Vec2(6 * std::cos(k.heading), 6 * std::sin(k.heading)));
            // The spear tip moves with the heading each step, as the game's does.
            auto* shape = static_cast<b2PolygonShape*>(k.tip->GetShape());
            shape->SetAsBox(0.27f, 0.16f, b2Vec2(-1.7f * std::cos(k.heading), -1.7f * std::sin(k.heading)),
                            k.heading);
        }
        world.Step(1.0f / 60, 8, 3);
    }
}
BENCHMARK(BM_BareBox2DWorld)->Arg(80)->Arg(150)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
