/*
 * Plays matches with one bot and drives the player's knight through the Input singleton, checking
 * heading, speed, boost, trail, camera and the on-screen arrow frame by frame. Match does the
 * common start: a frame, startMatch, then the knight to the centre. Tests set axes, button or
 * pointer first and then step the arena, since the effects are read after the frame that took the
 * input in. Several checks depend on how many frames have passed, so extra steps change what they
 * mean.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/fighters/ArenaFixture.h"

using namespace vl;
using namespace vl::testing;

namespace {

// A match under way with the player's knight at the centre.
struct Match {
    explicit Match(ArenaOptions o = {.bots = 1}) : arena(o) {
        arena.step();
        arena.startMatch();
        place(arena.player(), {0, 0});
    }
    ArenaScene arena;
    Knight& knight() { return arena.player(); }
    PlayerController& pc() { return arena.pc(); }
    Input& input() { return Input::get(); }
    Vec2 velocity() { return pc().rb2D->velocity(); }
};

TEST(PlayerSteering, NewLifeStartsWithAFullBar) {
    Match m;
    PlayerController& pc = m.pc();
    EXPECT_EQ(m.knight().boostPoint, 10);
    EXPECT_EQ(pc.boostBarCursorImage->fillAmount, 1);
    EXPECT_EQ(pc.boostGlowImage->fillAmount, 1);
    EXPECT_EQ(pc.boostBarCursorImage->color, m.knight().knightColor);
    EXPECT_TRUE(pc.speedButtonImage->gameObject()->activeSelf());
    EXPECT_FALSE(pc.speedButtonHoverImage->gameObject()->activeSelf());
    EXPECT_FALSE(pc.boostBarGlow->activeSelf());
    m.arena.step();
    EXPECT_EQ(pc.speedButtonImage->color, Color::white());
    ASSERT_EQ(m.arena.analytics.count("GD_Player_StartingControllerType"), 1u);
}

// The angle is the heading's own angle plus 180, and a heading below the x axis gets another 360:
// (1, 1) gives 45 + 180 = 225, while (0, -1) gives -90 + 180 + 360 = 450. Zero input falls back to
// lastDirection, here up, hence 270.
TEST(PlayerSteering, HeadingFollowsTheInputInEveryQuadrant) {
    struct Case {
        Vec2 input;
        float angle;
    } cases[] = {
        {{0, 0}, 270},  {{1, 0}, 180},   {{1, 1}, 225},  {{0, 1}, 270},  {{-1, 1}, 315},
        {{-1, 0}, 360}, {{-1, -1}, 405}, {{0, -1}, 450}, {{1, -1}, 495},
    };
    Match m;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.input.x << "," << c.input.y);
        // Each case starts with no direction. With an up direction left over, (0, -1) would be
        // straight back, and at rotate speed 6 the fraction is only 0.1, so the heading would be
        // held as in the next test.
        m.pc().direction = {0, 0};
        m.pc().lastDirection = {0, 1};
        m.input().setRawAxes(c.input.x, c.input.y);
        m.arena.step();
        EXPECT_NEAR(m.pc().angle, c.angle, 1e-3);
        // Once the body has turned, the knight moves along the heading at its speed.
        m.arena.step(120);
        // Diagonal input is normalised, so (1, 1) also moves at 7 and not faster.
        Vec2 heading = (c.input.x == 0 && c.input.y == 0) ? Vec2{0, 1} : c.input.normalized();
        Vec2 v = m.velocity();
        EXPECT_NEAR(v.length(), 7, 1e-3);
        EXPECT_NEAR(v.x / 7, heading.x, 1e-3);
        EXPECT_NEAR(v.y / 7, heading.y, 1e-3);
    }
}

// Mixing up (0, 1) with down (0, -1) at 0.4 leaves 0.6 - 0.4 = 0.2, which still points up, so the
// heading does not get away. At 0.5 nothing of it remains and the turn goes through; a little
// sideways input also breaks the tie.
TEST(PlayerSteering, OppositeInputHoldsTheHeadingBelowHalfAFrameFraction) {
    struct Case {
        const char* name;
        float rotateSpeed; // x 1/60 = the frame's interpolation fraction
        Vec2 input;
        bool turned;
    } cases[] = {
        {"fraction 0.4, straight back", 24, {0, -1}, false},
        {"fraction 0.5, straight back", 30, {0, -1}, true},
        {"fraction 0.4, a little sideways", 24, {0.1f, -1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match m({.bots = 1, .initialRotateSpeed = c.rotateSpeed});
        m.input().setRawAxes(0, 1);
        m.arena.step();
        ASSERT_EQ(m.pc().direction, (Vec2{0, 1}));
        m.input().setRawAxes(c.input.x, c.input.y);
        m.arena.step(10);
        if (c.turned) {
            EXPECT_LT(m.pc().lastDirection.y, 0);
        } else {
            EXPECT_EQ(m.pc().lastDirection, (Vec2{0, 1}));
        }
    }
}

TEST(PlayerSteering, BoostRunsOnTheLastTenthOfTheReserve) {
    Match m;
    Knight& k = m.knight();
    PlayerController& pc = m.pc();
    m.arena.step();
    k.boostPoint = 0.1f;
    m.input().setEngineButton(true);

    m.arena.step(); // the boost starts
    EXPECT_TRUE(pc.boostButtonClicked);
    EXPECT_NEAR(k.moveSpeed, 7 * 1.8f, 1e-4);
    EXPECT_NEAR(k.rotateSpeed, 6 * 1.15f, 1e-4);
    EXPECT_NEAR(m.velocity().length(), 7 * 1.8f, 1e-3);
    EXPECT_EQ(k.headAnim->timeScale(), 1.5f);
    EXPECT_TRUE(k.boostTrail->emitting);
    EXPECT_EQ(k.boostTrail->time, 0.75f);
    EXPECT_FALSE(pc.speedButtonImage->gameObject()->activeSelf());
    EXPECT_TRUE(pc.speedButtonHoverImage->gameObject()->activeSelf());
    EXPECT_EQ(pc.boostBarCursorImage->fillAmount, 0); // a tenth of a point shows as empty
    EXPECT_GT(k.boostPoint, 0);

    m.arena.step(); // still boosting: the reserve goes below zero
    EXPECT_TRUE(pc.boostButtonClicked);
    // The last boosted frame spends more than was left, so boostPoint can be negative, and code
    // that reads it must not take zero as the floor.
    EXPECT_LT(k.boostPoint, 0);

    m.arena.step(); // released for want of reserve; the button still looked pressed this frame
    EXPECT_EQ(pc.speedButtonImage->color, Color::white());
    EXPECT_FALSE(pc.boostButtonClicked);
    EXPECT_EQ(k.moveSpeed, 7);
    EXPECT_EQ(k.rotateSpeed, 6);
    EXPECT_EQ(k.headAnim->timeScale(), 1);
    EXPECT_TRUE(pc.speedButtonImage->gameObject()->activeSelf());
    EXPECT_FALSE(pc.speedButtonHoverImage->gameObject()->activeSelf());

    m.arena.step(); // held with nothing left: the button dims, no boost
    EXPECT_EQ(pc.speedButtonImage->color, pc.lowAlphaWhite);
    EXPECT_FALSE(pc.boostButtonClicked);
    EXPECT_EQ(k.moveSpeed, 7);
}

TEST(PlayerSteering, ReleasedTrailIsGoneAfterAboutThirtyFrames) {
    Match m;
    Knight& k = m.knight();
    m.input().setEngineButton(true);
    m.arena.step(10);
    m.input().setEngineButton(false);
    int frames = 0;
    // The trail keeps emitting while its time runs down from 0.75, about 0.025 a frame over 30
    // frames. The cap of 200 ends the loop if it does not stop.
    while (k.boostTrail->emitting && frames < 200) {
        m.arena.step();
        ++frames;
    }
    EXPECT_GE(frames, 28);
    EXPECT_LE(frames, 32);
    EXPECT_LE(k.boostTrail->time, 0);
}

TEST(PlayerSteering, NewBoostStopsTheFadingTrail) {
    Match m;
    Knight& k = m.knight();
    m.input().setEngineButton(true);
    m.arena.step(10);
    m.input().setEngineButton(false);
    m.arena.step(10);
    ASSERT_LT(k.boostTrail->time, 0.75f);
    ASSERT_GT(k.boostTrail->time, 0);
    m.input().setEngineButton(true);
    // About a third of the fade has run by now. If it went on beside the new boost, these 20
    // frames would show the time falling below 0.75.
    for (int i = 0; i < 20; ++i) {
        m.arena.step();
        ASSERT_EQ(k.boostTrail->time, 0.75f) << i;
        ASSERT_TRUE(k.boostTrail->emitting);
    }
}

TEST(PlayerSteering, BiggerSpearWithoutBoostMovesAtTheInitialSpeed) {
    Match m;
    Knight& k = m.knight();
    // Gaining score lowers moveSpeed, but the next steered frame sets it back to 7, and a boost
    // multiplies that 7 and not the lowered value.
    k.gainScore(5, false);
    ASSERT_LT(k.moveSpeed, 7);
    m.arena.step();
    EXPECT_EQ(k.moveSpeed, 7);
    m.input().setEngineButton(true);
    m.arena.step();
    EXPECT_NEAR(k.moveSpeed, 7 * 1.8f, 1e-4);
}

// The size is 10 + (spear - 1) / 1.35: a spear of 2.35 gives 11, one of 0.325 gives 10 - 0.5 =
// 9.5, and 10 gives about 16.67, with no limit reached.
TEST(PlayerSteering, CameraZoomsOutWithTheSpear) {
    struct Case {
        float spear, size;
    } cases[] = {{1, 10}, {2.35f, 11}, {0.325f, 9.5f}, {10, 10 + 9 / 1.35f}};
    Match m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spear);
        m.knight().spearSize = c.spear;
        m.arena.step();
        EXPECT_NEAR(m.pc().gameCamera->orthographicSize, c.size, 1e-4);
    }
}

TEST(PlayerSteering, ArrowFollowsTheFingerOnlyInTheArrowScheme) {
    // Distance grows from 1.88 by 1 for each 250 the finger moves sideways from the press, in
    // either direction: 600 is 500 away and adds 2, -150 is 250 away and adds 1. Height does not
    // count, so (100, 400) adds nothing.
    struct Case {
        Vec2 moveTo;
        float distance;
    } moves[] = {{{600, 100}, 1.88f + 2}, {{100, 400}, 1.88f}, {{-150, 300}, 1.88f + 1}};
    {
        Match m({.bots = 1, .controllerType = 1});
        GameObject* arrow = m.pc().controllerArrow;
        m.input().pointerPress({100, 100});
        m.arena.step();
        EXPECT_TRUE(arrow->activeSelf());
        // Negative because the knight drives along its -x axis, which puts the arrow ahead of it.
        EXPECT_NEAR(arrow->localPosition().x, -1.88f, 1e-5);
        // The heading is up (270), so the arrow's world rotation is 450, i.e. 90.
        Vec2 arrowX = arrow->rotation().rotate({1, 0});
        EXPECT_NEAR(arrowX.x, 0, 1e-5);
        EXPECT_NEAR(arrowX.y, 1, 1e-5);
        for (const Case& c : moves) {
            SCOPED_TRACE(c.moveTo.x);
            m.input().pointerMove(c.moveTo);
            m.arena.step();
            EXPECT_NEAR(arrow->localPosition().x, -c.distance, 1e-5);
            EXPECT_EQ(arrow->localPosition().y, 0);
        }
        m.input().setEngineButton(true);
        m.arena.step();
        EXPECT_EQ(arrow->localScale(), (Vec3{1.75f, 1.75f, 1.75f}));
        m.input().setEngineButton(false);
        m.arena.step();
        EXPECT_EQ(arrow->localScale(), (Vec3{1, 1, 1}));
        m.input().pointerRelease({100, 100});
        m.arena.step();
        EXPECT_FALSE(arrow->activeSelf());
    }
    {
        ArenaScene plain({.bots = 1}); // controller type 0
        plain.step();
        GameObject* arrow = plain.pc().controllerArrow;
        Sprite* arrowSprite = arrow->getComponent<Sprite>();
        // Marker values for colour and scale go in before the match starts, so a write to the
        // arrow would show. The frames below cover a press, a boost and a release, the moments at
        // which the arrow scheme does change it.
        const Color untouched{0.2f, 0.4f, 0.6f, 1};
        arrow->setLocalScale({3, 3, 3});
        arrowSprite->color = untouched;
        plain.startMatch();
        Input& input = Input::get();
        input.pointerPress({100, 100});
        input.setEngineButton(true);
        plain.step(3);
        input.setEngineButton(false);
        plain.step();
        input.pointerRelease({300, 100});
        plain.step();
        // Never shown, scaled or coloured.
        EXPECT_FALSE(arrow->activeSelf());
        EXPECT_EQ(arrow->localScale(), (Vec3{3, 3, 3}));
        EXPECT_EQ(arrowSprite->color, untouched);
    }
}

TEST(PlayerSteering, SurvivalTimeRunsUntilDeathAndTheDeadKnightIsNotSteered) {
    Match m({.bots = 1, .controllerType = 1});
    GameObject* arrow = m.pc().controllerArrow;
    m.input().pointerPress({100, 100});
    const float before = m.arena.gm().playerDieTime;
    m.arena.step(30);
    EXPECT_NEAR(m.arena.gm().playerDieTime - before, 30 * DT, 1e-4);
    ASSERT_TRUE(arrow->activeSelf());
    // The contact is raised by hand and no frame runs before the check, so death itself hides the
    // arrow rather than the next update.
    ArenaScene::contactsOf(m.knight()).onTriggerEnter(ArenaScene::spearOf(m.arena.bot(0)));
    EXPECT_FALSE(arrow->activeSelf()); // hidden at death though the finger is still down
    const float survived = m.arena.gm().playerDieTime;
    m.input().setRawAxes(1, 0);
    m.input().setEngineButton(true);
    m.arena.step(10);
    EXPECT_EQ(m.arena.gm().playerDieTime, survived);
    EXPECT_EQ(m.velocity(), (Vec2{0, 0}));
    EXPECT_FALSE(m.pc().boostButtonClicked);
}

TEST(PlayerSteering, SecondInstanceRemovesItself) {
    Match m;
    GameObject* other = m.arena.scene->createObject("OtherSteering");
    other->addComponent<PlayerController>();
    m.arena.step();
    // Only the component goes; its object stays in the scene. Instance still points at the first
    // one.
    EXPECT_EQ(other->getComponent<PlayerController>(), nullptr);
    EXPECT_EQ(PlayerController::Instance, &m.pc());
}

} // namespace
