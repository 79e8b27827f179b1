// One physics step of a full arena: 41 knights (a hit box and a lance each on a
// compound body, the lance swinging) and 200 pieces, everything moving.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/physics/Physics.h"

using namespace vl;

namespace {

// The count is one static for all knights and pieces, so it carries over between arenas and runs
// until someone sets it back to zero.
class Counter : public Behaviour<Counter> {
public:
    static inline long hits = 0;
    void onTriggerEnter(Collider& /*other*/) override { ++hits; }
};

// The scene is declared before the physics world because members are built in that order and the
// world takes the scene. In bodies the knights come first and the pieces after them, an order the
// respawn case depends on.
struct Arena {
    Scene scene;
    PhysicsWorld physics{scene};
    std::vector<Rigidbody2D*> bodies;
    std::vector<GameObject*> lances;

    static constexpr float HALF = 12; // the arena spans -12..12 in x and y

    Arena(int knights, int pieces) {
        // Positions, angles and velocities are all drawn from this one generator, so adding or
        // reordering a draw changes the layout being measured.
        Random& r = scene.random();
        for (int i = 0; i < knights; ++i) {
            GameObject* k = scene.createObject("knight");
            k->setLocalPosition({r.range(-HALF, HALF), r.range(-HALF, HALF), 0});
            k->setLocalRotation(Quat::fromDegrees(r.range(-180.0f, 180.0f)));
            bodies.push_back(k->addComponent<Rigidbody2D>());
            k->addComponent<BoxCollider2D>()->setSize({0.8f, 0.8f});
            k->addComponent<Counter>();
            GameObject* arm = scene.createObject("arm", k);
            arm->setLocalPosition({0.4f, 0, 0});
            GameObject* lance = scene.createObject("lance", arm);
            lance->setTag("Spear");
            auto* box = lance->addComponent<BoxCollider2D>();
            box->setSize({1.2f, 0.1f});
            // Half the 1.2 length, which puts the pivot at one end of the lance, so turning it
            // swings the box instead of spinning it about its middle.
            box->setOffset({0.6f, 0});
            lances.push_back(lance);
        }
        for (int i = 0; i < pieces; ++i) {
            GameObject* p = scene.createObject("piece");
            p->setLocalPosition({r.range(-HALF, HALF), r.range(-HALF, HALF), 0});
            bodies.push_back(p->addComponent<Rigidbody2D>());
            p->addComponent<BoxCollider2D>()->setSize({0.4f, 0.4f});
            p->addComponent<Counter>();
        }
        scene.load();
        for (Rigidbody2D* b : bodies)
            b->setVelocity({r.range(-3.0f, 3.0f), r.range(-3.0f, 3.0f)});
    }

    // The game's share of a frame: bounce off the walls, swing the lances.
    void move(float t) {
        for (Rigidbody2D* b : bodies) {
            Vec3 p = b->gameObject()->localPosition();
            Vec2 v = b->velocity();
            // The sign test keeps a body from flipping again while it is still outside: at x =
            // 12.1 with v.x = 3 it turns to -3, and at 12.05 a step later it is left alone.
            if ((p.x < -HALF && v.x < 0) || (p.x > HALF && v.x > 0)) v.x = -v.x;
            if ((p.y < -HALF && v.y < 0) || (p.y > HALF && v.y > 0)) v.y = -v.y;
            b->setVelocity(v);
        }
        for (size_t i = 0; i < lances.size(); ++i) {
            // The index shifts each lance's phase by one radian, so they don't swing together; the
            // angle stays within 40 degrees either way and the x scale below within 0.5 to 1.5.
            lances[i]->setLocalRotation(Quat::fromDegrees(40 * std::sin(t * 3 + float(i))));
            lances[i]->setLocalScale({1 + 0.5f * std::sin(t * 2 + float(i)), lances[i]->localScale().y,
                                      lances[i]->localScale().z});
        }
    }
};

void BM_PhysicsStep41Knights200Pieces(benchmark::State& state) {
    Arena arena(41, 200);
    float t = 0;
    for (int i = 0; i < 120; ++i) { // warm up: contacts, pools and queues at their size
        arena.move(t += 1.0f / 60);
        arena.physics.beforeUpdate(1.0f / 60);
    }
    // Drops the hits of the warm-up and of earlier runs of this function, so the division below
    // covers the timed steps only.
    Counter::hits = 0;
    for (auto _ : state) {
        arena.move(t += 1.0f / 60);
        arena.physics.beforeUpdate(1.0f / 60);
    }
    state.counters["reports/step"] = benchmark::Counter(double(Counter::hits) / double(state.iterations()));
}
BENCHMARK(BM_PhysicsStep41Knights200Pieces);

// Pools at work: every step ten pieces leave and ten come back somewhere else.
void BM_PhysicsStepWithRespawns(benchmark::State& state) {
    Arena arena(41, 200);
    float t = 0;
    // The first piece's index, which must equal the knight count given to the arena.
    size_t next = 41;
    Random& r = arena.scene.random();
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            GameObject* p = arena.bodies[next]->gameObject();
            // With 241 bodies the index runs from 41 to 240 and wraps, so each piece is respawned
            // once every 20 steps.
            next = next + 1 < arena.bodies.size() ? next + 1 : 41;
            p->setActive(false);
            // Moved while inactive, so the piece leaves at its old place and returns at the new
            // one.
            p->setLocalPosition({r.range(-Arena::HALF, Arena::HALF), r.range(-Arena::HALF, Arena::HALF), 0});
            p->setActive(true);
        }
        arena.move(t += 1.0f / 60);
        arena.physics.beforeUpdate(1.0f / 60);
    }
}
BENCHMARK(BM_PhysicsStepWithRespawns);

} // namespace

BENCHMARK_MAIN();
