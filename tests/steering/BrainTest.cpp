/*
 * Puts bots into a test arena and checks the steering their Brain decides on: heading, edges,
 * targets, boosts, the reset between lives and farming. Where a whole frame matters the tests call
 * step(); where one decision matters they call checkBoundaries or TargetAI directly, and Duel
 * switches the brains off so that nothing else moves directions or timers. Tests write direction,
 * timers and state by hand before a decision, so the result can be told from the starting value.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/fighters/ArenaFixture.h"

using namespace vl;
using namespace vl::testing;

namespace {

TEST(BotBrain, FirstFrameAimsTheBodyAtOneEighty) {
    ArenaScene a({.bots = 1});
    Knight& k = a.bot(0);
    place(k, {0, 0});
    a.step();
    Brain& brain = ArenaScene::brainOf(k);
    // The direction is still zero when the angle is worked out, which gives 0 + 180; the drift
    // checked at the end of this test comes later in the frame.
    EXPECT_EQ(brain.angle, 180);
    // The body has turned a frame's share (dt x rotateSpeed x 0.5) toward 180.
    Quat expected = Quat::nlerp(Quat::identity(), Quat::fromDegrees(180), DT * k.rotateSpeed * 0.5f);
    EXPECT_NEAR(k.body->rotation().degrees(), expected.degrees(), 1e-3);
    // It drives along the body's -x axis, and the direction drifts toward the wander one.
    Vec2 v = brain.rb2D->velocity();
    // Read after the frame, so the velocity has to match the rotation the body has just turned to,
    // not the one it had before.
    Vec2 facing = k.body->rotation().rotate({-1, 0});
    EXPECT_NEAR(v.x, facing.x * k.moveSpeed, 1e-4);
    EXPECT_NEAR(v.y, facing.y * k.moveSpeed, 1e-4);
    EXPECT_NEAR(brain.direction.x, brain.newDirection.x * DT, 1e-6);
    EXPECT_NEAR(brain.direction.y, brain.newDirection.y * DT, 1e-6);
}

// The angle is the direction's own angle plus 180, because the body drives along its -x axis. So
// (0, -1) at -90 degrees gives 90, and (-1, 0) at 180 gives 360 rather than 0.
TEST(BotBrain, AngleStaysWithinOneRevolution) {
    struct Case {
        Vec2 direction;
        float angle;
    } cases[] = {{{1, 0}, 180}, {{0, 1}, 270}, {{-1, 0}, 360}, {{0, -1}, 90}, {{1, -1}, 135}};
    ArenaScene a({.bots = 1});
    Knight& k = a.bot(0);
    place(k, {0, 0});
    a.step();
    Brain& brain = ArenaScene::brainOf(k);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        brain.direction = c.direction;
        brain.newDirection = c.direction;
        a.step();
        EXPECT_NEAR(brain.angle, c.angle, 1e-3);
    }
}

// A zone begins strictly beyond 38 on either axis, so 39 is in it and 38 is not. At (39, 39) both
// axes qualify and the push is (-1, 0), along x alone.
TEST(BotBrain, EdgeZonesPushInwardAndXWinsInACorner) {
    struct Case {
        const char* name;
        Vec2 at;
        bool onEdge;
        Vec2 inward;
    } cases[] = {
        {"right", {39, 0}, true, {-1, 0}},
        {"left", {-39, 0}, true, {1, 0}},
        {"top", {0, 39}, true, {0, -1}},
        {"bottom", {0, -39}, true, {0, 1}},
        {"top-right corner", {39, 39}, true, {-1, 0}},
        {"bottom-left corner", {-39, -39}, true, {1, 0}},
        {"on the line, right", {38, 0}, false, {}},
        {"on the line, bottom", {0, -38}, false, {}},
        {"inside", {10, -20}, false, {}},
    };
    ArenaScene a({.bots = 1});
    a.step();
    Brain& brain = ArenaScene::brainOf(a.bot(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place(a.bot(0), c.at);
        brain.direction = {0.6f, 0.8f};
        brain.stateTimer = 0.1f;
        brain.checkBoundaries();
        EXPECT_EQ(brain.isOnEdge, c.onEdge);
        EXPECT_EQ(brain.direction, (c.onEdge ? c.inward : Vec2{0.6f, 0.8f}));
        EXPECT_EQ(brain.stateTimer, c.onEdge ? -5.0f : 0.1f);
    }
}

TEST(BotBrain, NextDecisionComesFivePointTwoSecondsAfterTheEdge) {
    ArenaScene a({.bots = 1});
    Knight& k = a.bot(0);
    Brain& brain = ArenaScene::brainOf(k);
    place(k, {39, 0});
    a.step();
    ASSERT_TRUE(brain.isOnEdge);
    place(k, {0, 0});
    int frames = 0;
    float last = brain.stateTimer;
    while (frames < 400) {
        a.step();
        ++frames;
        if (brain.stateTimer < last) break; // a decision reset the timer
        last = brain.stateTimer;
    }
    EXPECT_FALSE(brain.isOnEdge);
    // The edge sets the timer to -5 and a decision falls due at 0.2, which makes 5.2 s of frames.
    // Two frames of slack absorb the rounding.
    EXPECT_NEAR(frames * DT, 5.2f, 2 * DT);
}

// Two bots facing each other; the first decides about the second.
struct Duel {
    Duel() : arena({.bots = 2}) {
        arena.step();
        ArenaScene::brainOf(me()).setEnabled(false);
        ArenaScene::brainOf(them()).setEnabled(false);
        place(me(), {0, 0});
        me().nearestKnight = them().gameObject();
        me().playerTargetter = false;
        me().spearSize = them().spearSize = 1;
        // At right angles to a target placed along +x, so a kept course cannot be mistaken for a
        // chase.
        brain().direction = {0, 1};
    }
    ArenaScene arena;
    Knight& me() { return arena.bot(0); }
    Knight& them() { return arena.bot(1); }
    Brain& brain() { return ArenaScene::brainOf(me()); }
    void decide() { brain().TargetAI(them().position2D() - me().position2D()); }
};

// The limit is strict: at 7.9 the bot turns to (1, 0), at exactly 8 it keeps (0, 1).
TEST(BotBrain, EqualSpearAttacksOnlyInsideEight) {
    struct Case {
        float distance;
        Vec2 direction;
    } cases[] = {{7.9f, {1, 0}}, {8.0f, {0, 1}}, {12, {0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Duel d;
        place(d.them(), {c.distance, 0});
        d.decide();
        EXPECT_EQ(d.brain().direction, c.direction);
        EXPECT_FALSE(d.me().boosting);
    }
}

TEST(BotBrain, OutmatchedBotBoostsAwayHalfTheTimeOnItsCoolDown) {
    struct Case {
        const char* name;
        float theirSpear;
        bool theyAreDead;
    } cases[] = {{"bigger spear", 2, false}, {"dead target", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d;
        place(d.them(), {5, 0});
        d.them().spearSize = c.theirSpear;
        d.them().isDead = c.theyAreDead;
        int boosts = 0;
        std::set<float> coolDowns;
        for (int i = 0; i < 400; ++i) {
            d.brain().boostTimer = 10;
            d.brain().boostCoolDown = 3;
            d.decide();
            ASSERT_EQ(d.brain().direction, (Vec2{0, 1})); // the course is kept
            // The boosting flag cannot be used for counting, as it stays true after the first
            // boost while no frame runs; a timer back at 0 marks each new one.
            if (d.brain().boostTimer == 0) {
                ++boosts;
                coolDowns.insert(d.brain().boostCoolDown);
            }
        }
        // With 400 even draws the standard deviation is 0.025, so 0.08 allows a little over three
        // of them.
        EXPECT_NEAR(boosts / 400.0, 0.5, 0.08);
        EXPECT_EQ(coolDowns, (std::set<float>{3, 4}));
        EXPECT_TRUE(d.me().boosting);
        // Before the cool-down has passed there is no boost at all.
        d.brain().boostTimer = 1;
        d.brain().boostCoolDown = 3;
        for (int i = 0; i < 50; ++i)
            d.decide();
        EXPECT_EQ(d.brain().boostTimer, 1);
    }
}

TEST(BotBrain, PlayerHunterChasesAndBoostsInCloseWhileThePlayerIsInPlay) {
    enum class Player { Alive, Dead, SwitchedOff };
    struct Case {
        const char* name;
        float distance;
        bool alreadyBoosting;
        Player player;
        bool chases;
        bool boostRequested;
    } cases[] = {
        {"close", 6, false, Player::Alive, true, true},
        {"close but boosting", 6, true, Player::Alive, true, false},
        {"far", 12, false, Player::Alive, true, false},
        // Out of play the hunter decides like any bot: beyond 8 it does nothing.
        {"far, player dead", 12, false, Player::Dead, false, false},
        {"far, player switched off", 12, false, Player::SwitchedOff, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d;
        d.arena.startMatch(); // may send bots near the landing spot elsewhere
        place(d.me(), {0, 0});
        Knight& player = d.arena.player();
        place(player, {0, c.distance});
        if (c.player == Player::Dead) player.isDead = true;
        if (c.player == Player::SwitchedOff) player.gameObject()->setActive(false);
        d.me().nearestKnight = player.gameObject();
        d.me().playerTargetter = true;
        if (c.alreadyBoosting) d.me().AiBoost(1.5f);
        d.brain().boostTimer = 10;
        d.brain().boostCoolDown = 3;
        d.brain().direction = {1, 0};
        d.brain().TargetAI(player.position2D() - d.me().position2D());
        EXPECT_EQ(d.brain().direction, (c.chases ? Vec2{0, 1} : Vec2{1, 0}));
        // A request resets the timer to 0, and without one it stays at 10. This tells a new boost
        // from the one begun by AiBoost, since boosting is true after either.
        EXPECT_EQ(d.brain().boostTimer, c.boostRequested ? 0.0f : 10.0f);
        EXPECT_EQ(d.me().boosting, c.boostRequested || c.alreadyBoosting);
    }
}

TEST(BotBrain, PeriodicBoostRestartsItsCoolDownEvenWhenRefused) {
    ArenaScene a({.bots = 1});
    Knight& k = a.bot(0);
    place(k, {0, 0});
    a.step();
    Brain& brain = ArenaScene::brainOf(k);
    k.boostPoint = 0;
    brain.boostCoolDown = 7; // a value the redraw cannot give
    // Half a frame short of the cool-down, so the next frame crosses it whatever the rounding.
    brain.boostTimer = 7 - DT / 2;
    a.step();
    // With no boost points the boost is refused, yet the timer restarts and a cool-down of 3 or 4
    // is drawn, so the bot waits that long again before its next periodic try.
    EXPECT_EQ(brain.boostTimer, 0);
    EXPECT_TRUE(brain.boostCoolDown == 3 || brain.boostCoolDown == 4);
    EXPECT_FALSE(k.boosting);

    k.boostPoint = 10;
    brain.boostTimer = brain.boostCoolDown - DT / 2;
    a.step();
    EXPECT_TRUE(k.boosting);
}

TEST(BotBrain, EveryLifeStartsIdleAndBoostsFirstFourOrFiveSecondsIn) {
    ArenaScene a({.bots = 1});
    a.step();
    Knight& k = a.bot(0);
    Brain& brain = ArenaScene::brainOf(k);
    std::set<float> coolDowns;
    for (int i = 0; i < 100; ++i) {
        // However the last life ended.
        brain.state = i % 2 ? AIState::Targeting : AIState::Farming;
        brain.boostTimer = 3;
        brain.isOnEdge = true;
        // The reset is visible straight after Despawn, with no frame run. The references k and
        // brain are fetched once and used for all 100 lives, so the pool has to keep the same
        // object alive.
        a.pool().Despawn(k.gameObject());
        EXPECT_EQ(brain.state, AIState::Idle);
        EXPECT_EQ(brain.boostTimer, 0);
        EXPECT_FALSE(brain.isOnEdge);
        coolDowns.insert(brain.boostCoolDown);
    }
    // A life begins with 4 or 5, one more than the 3 or 4 drawn after a boost.
    EXPECT_EQ(coolDowns, (std::set<float>{4, 5}));
}

TEST(BotBrain, FarmingSnapsTowardThePiece) {
    ArenaScene a({.bots = 1});
    Knight& k = a.bot(0);
    place(k, {0, 0});
    a.step();
    a.clearPieces();
    Brain& brain = ArenaScene::brainOf(k);
    // The piece is 10 away, so the unit direction is (-6, 8) / 10 = (-0.6, 0.8). The course jumps
    // there in one frame, where drifting would cover only a DT share of the way.
    k.nearestPiece = a.spawnPiece({-6, 8});
    brain.state = AIState::Farming;
    brain.stateTimer = 0.2f;            // the next frame decides
    brain.newDirection = {-0.6f, 0.8f}; // so that the drift after the decision changes nothing
    brain.direction = {1, 0};
    a.step();
    EXPECT_NEAR(brain.direction.x, -0.6f, 1e-5);
    EXPECT_NEAR(brain.direction.y, 0.8f, 1e-5);
    EXPECT_EQ(brain.movementDecisionTimer, 0);
}

} // namespace
