// A running arena allocates nothing on the heap through operator new once warm:
// not per contact, not per step, not when pooled objects leave and come back.
// (Box2D's own pools sit on malloc and are not counted here.)

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/physics/Physics.h"

namespace {
// Only ever rises, so a measurement is the difference of two readings.
std::atomic<long> gNews{0};
}

// Replaces the allocator for the whole binary; the default array form forwards here and is counted
// too. A size of 0 becomes 1 because malloc(0) may return null, which would be thrown as
// bad_alloc.
void* operator new(std::size_t size) {
    ++gNews;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above came from malloc, so both delete forms must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace vl;

namespace {

class Counter : public Behaviour<Counter> {
public:
    long hits = 0;
    void onTriggerEnter(Collider& /*other*/) override { ++hits; }
};

// Frames 0 to 159 warm the pools up, and frames 160 to 319 repeat the same pattern while
// allocations are counted.
TEST(PhysicsAllocation, SteadyStateFramesAllocateNothing) {
    Scene scene;
    PhysicsWorld physics(scene);
    std::vector<GameObject*> movers;
    std::vector<GameObject*> lances;
    std::vector<Counter*> counters;
    for (int i = 0; i < 12; ++i) {
        GameObject* k = scene.createObject("knight");
        k->setLocalPosition({float(i % 4) * 1.5f, float(i / 4) * 1.5f, 0});
        k->addComponent<Rigidbody2D>()->setVelocity({i % 2 ? 1.0f : -1.0f, 0.5f});
        k->addComponent<BoxCollider2D>();
        counters.push_back(k->addComponent<Counter>());
        GameObject* lance = scene.createObject("lance", k);
        lance->setLocalPosition({0.5f, 0, 0});
        lance->addComponent<BoxCollider2D>()->setSize({1.5f, 0.1f});
        movers.push_back(k);
        lances.push_back(lance);
    }
    scene.load();

    auto frame = [&](int f) {
        for (size_t i = 0; i < movers.size(); ++i) {
            auto* rb = movers[i]->getComponent<Rigidbody2D>();
            // The direction flips every 40 frames, so each 160-frame half holds two full cycles.
            if ((f / 40) % 2 == 0)
                rb->setVelocity({1, 0.5f});
            else
                rb->setVelocity({-1, -0.5f});
            lances[i]->setLocalScale(
                {1 + 0.5f * float(f % 30) / 30, lances[i]->localScale().y, lances[i]->localScale().z});
        }
        if (f % 10 == 0) { // a pool at work
            // Movers take turns: frame 130 picks 13 % 12 = 1. The warm-up has 16 turns for 12
            // movers, so each has left and come back before counting starts.
            GameObject* o = movers[size_t(f / 10) % movers.size()];
            o->setActive(false);
            o->setLocalPosition({o->localPosition().x + 0.25f, o->localPosition().y, o->localPosition().z});
            o->setActive(true);
        }
        scene.step(1.0f / 60);
    };
    int f = 0;
    for (; f < 160; ++f)
        frame(f);
    long hitsBefore = 0;
    for (Counter* c : counters)
        hitsBefore += c->hits;

    // Read after the hits are tallied, so nothing but the frames lies between the two readings.
    long before = gNews.load();
    for (; f < 320; ++f)
        frame(f);
    long allocations = gNews.load() - before;

    // Starting from the negated warm-up total leaves only the new hits: 30 before and 50 after
    // give 20.
    long hits = -hitsBefore;
    for (Counter* c : counters)
        hits += c->hits;
    // Without contacts in the measured half, a zero allocation count would prove nothing about
    // them.
    ASSERT_GT(hits, 0) << "contacts began and were delivered meanwhile";
    EXPECT_EQ(allocations, 0);
}

} // namespace
