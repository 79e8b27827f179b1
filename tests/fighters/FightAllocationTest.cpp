// A busy arena (bots killing, dying, coming back, boosting, collecting and scattering
// pieces, the player boosting) must not touch the heap once warmed up. Lives in its own
// binary because it replaces the global allocation functions.
#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <cstdlib>
#include <vector>

#include "platform/physics/Physics.h"
#include "tests/fighters/ArenaFixture.h"

using namespace vl;
using namespace vl::testing;

TEST(FightAllocation, BusyFramesAllocateNothing) {
    ArenaScene a({.seed = 5, .bots = 40, .pieces = 600, .physics = true});
    a.step();
    a.startMatch();
    a.step();
    // The scoreboard has its own allocation test; the player here cannot be killed, so the
    // match never ends inside the measured frames.
    a.gm().leaderBoard->setActive(false);
    ArenaScene::contactsOf(a.player()).thisCollider->setEnabled(false);
    Input& input = Input::get();
    int deaths = 0, lastDeaths = -1;
    auto play = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            input.setRawAxes(i % 240 < 120 ? 1.0f : -0.5f, i % 180 < 90 ? 0.3f : -1.0f);
            input.setEngineButton(i % 150 < 40);
            a.step();
            for (int b = 0; b < a.botCount(); ++b)
                deaths += a.bot(b).isDead && a.bot(b).dieEffect->activeSelf();
        }
    };
    play(60 * 30); // warm-up: scratch lists and routine frame sizes have all been used
    // Every piece copy once in play together: their physics state is made on first use.
    std::vector<GameObject*> extra;
    while (GameObject* p = a.pool().Spawn("BoostPiece", Vec3{0, 40, 1}, Quat::identity()))
        extra.push_back(p);
    a.step();
    for (GameObject* p : extra)
        a.pool().Despawn(p);
    play(60);

    lastDeaths = deaths;
    const PhysicsWorld& physics = *PhysicsWorld::of(*a.scene);
    const auto bodies = physics.bodiesMade();
    vl::test::startCountingAllocations();
    play(60 * 30);
    EXPECT_EQ(vl::test::stopCountingAllocations(), 0);
    EXPECT_EQ(physics.bodiesMade(), bodies) << "pieces and knights handed out again keep their bodies";
    EXPECT_GT(deaths, lastDeaths); // bots did die and come back meanwhile
}
