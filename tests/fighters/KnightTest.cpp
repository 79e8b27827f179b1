/*
 * Drives knights through a built arena scene and checks what spawning, scoring, boosting and
 * target tracking leave in their state. Each test steps a new ArenaScene once before it uses a
 * bot, and calls startMatch() first if it needs the player. A new life is had by passing a bot's
 * object to the pool's Despawn: the same Knight is read again straight after the call, with no
 * step between. Rolled outcomes are judged over hundreds of lives, timed ones by stepping frames,
 * and the expected speeds come from one pair of helpers that follow the spear's size.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "base/PrefKeys.h"
#include "tests/fighters/ArenaFixture.h"

using namespace vl;
using namespace vl::testing;

namespace {

// Speeds that follow the spear under the arena's tuning (7 - d/2.5, 6 - d/3).
float sizedMoveSpeed(float spear) { return 7 - (spear - 1) / 2.5f; }
// Growth is measured from the initial spear of 1. A spear of 4 gives speeds of 5.8 and 5, the
// maximum of 10 gives 3.4 and 3, and a spear below 1 comes out faster than the starting 7 and 6.
float sizedRotateSpeed(float spear) { return 6 - (spear - 1) / 3; }

// A bot whose own steering stays out of the way of the test.
Knight& quietBot(ArenaScene& a, int i) {
    Knight& k = a.bot(i);
    // Only the brain component stops. The knight still runs its boost, glow and target tracking,
    // and still writes the brain's state and direction, which the tracking tests rely on.
    ArenaScene::brainOf(k).setEnabled(false);
    return k;
}

// Square grid with both ends included, column by column. grid(-20, 20, 20) gives 9 points,
// grid(-21, 21, 14) gives 16; the tests size their bot count to match, one bot per point.
std::vector<Vec2> grid(float from, float to, float spacing) {
    std::vector<Vec2> points;
    // Repeated float addition can land a hair above `to`; the slack keeps the last column and row.
    // The spacing must be positive, or the loop would not end.
    for (float x = from; x <= to + 1e-3f; x += spacing) {
        for (float y = from; y <= to + 1e-3f; y += spacing)
            points.push_back({x, y});
    }
    return points;
}

// ---- Set-up of a life -------------------------------------------------------

TEST(KnightLife, FourInTenBotsStartWithAHeadStartAndNoGlow) {
    ArenaScene a;
    a.step();
    Knight& k = a.bot(0);
    const Arena& arena = a.gm().arena;
    const int lives = 500;
    int headStarts = 0;
    for (int i = 0; i < lives; ++i) {
        a.pool().Despawn(k.gameObject());
        SCOPED_TRACE(i);
        ASSERT_FALSE(k.isDead);
        ASSERT_FALSE(k.boosting);
        ASSERT_EQ(k.boostPoint, 10);
        ASSERT_FALSE(k.isSpearGlowing);
        ASSERT_FALSE(k.handGlow->activeSelf());
        ASSERT_FALSE(k.spearGlow->activeSelf());
        ASSERT_EQ(k.spear->localScale().x, k.spearSize);
        // Anywhere inside the margin while the player is not in the arena.
        Vec3 p = k.gameObject()->position();
        ASSERT_TRUE(arena.contains(p.xy(), 10)) << p.x << "," << p.y;
        ASSERT_EQ(p.z, 0);
        // A score of 0 marks a life without a head start, because even the smallest victim of 1.75
        // would have paid 87 points.
        if (k.score == 0) {
            ASSERT_EQ(k.spearSize, 1);
            ASSERT_EQ(k.moveSpeed, 7);
            ASSERT_EQ(k.rotateSpeed, 6);
            continue;
        }
        ++headStarts;
        // The spear grew by (e - 1) x 0.25 + 0.1 for a victim size e in [1.75, 10].
        float e = (k.spearSize - 1.1f) / 0.25f + 1;
        ASSERT_GE(e, 1.75f - 1e-3f);
        ASSERT_LE(e, 10 + 1e-3f);
        // Rounding on the way back can carry e * 50 across a whole number, so the truncated value
        // may be one off.
        ASSERT_NEAR(k.score, std::trunc(e * 50), 1.0);
        ASSERT_NEAR(k.moveSpeed, sizedMoveSpeed(k.spearSize), 1e-5);
        ASSERT_NEAR(k.rotateSpeed, sizedRotateSpeed(k.spearSize), 1e-5);
    }
    // Over 500 lives the share has a standard deviation of about 0.022, so the tolerance is a
    // little over three of them: 165 to 235 head starts pass.
    EXPECT_NEAR(headStarts / double(lives), 0.4, 0.07);
    EXPECT_EQ(a.gm().playerKillCount, 0);
}

TEST(KnightLife, TakesTheBotColourOnEveryPart) {
    ArenaScene a;
    a.step();
    Knight& k = a.bot(0);
    for (int i = 0; i < 20; ++i) {
        a.pool().Despawn(k.gameObject());
        // The parts are compared with the colour the knight holds after this respawn, so the check
        // does not depend on which colour that is.
        EXPECT_EQ(k.spear->getComponent<Sprite>()->color, k.knightColor);
        EXPECT_EQ(k.hand->getComponent<Sprite>()->color, k.knightColor);
        EXPECT_EQ(k.dieEffectSprite->color, k.knightColor);
        EXPECT_EQ(k.headAnim->findSlot("guy")->color, k.knightColor);
        EXPECT_EQ(k.boostTrail->startColor, k.knightColor.withAlpha(0.7f));
        EXPECT_EQ(k.boostTrail->endColor, k.knightColor.withAlpha(0));
        EXPECT_FALSE(k.dieEffect->activeSelf());
        EXPECT_FALSE(k.boostTrail->emitting);
    }
}

TEST(KnightLife, SkinEquippedKeepsItsColourThroughLives) {
    ArenaScene a;
    a.step();
    Knight& k = a.bot(0);
    const Color skin{0.25f, 0.5f, 0.75f, 1};
    k.knightColor = skin;
    // The flag is what must keep a new life from replacing knightColor. The spear is not painted
    // here, so its check in the loop shows that the respawn applies the skin to the parts.
    k.isSkinEquipped = true;
    for (int i = 0; i < 5; ++i) {
        a.pool().Despawn(k.gameObject());
        EXPECT_EQ(k.knightColor, skin);
        EXPECT_EQ(k.spear->getComponent<Sprite>()->color, skin);
    }
}

TEST(KnightLife, PlayerTakesTheStoredColourAndReportsIt) {
    ArenaScene a;
    // Stored before the first step and before startMatch(), so the value is there whenever the
    // player comes to read it.
    a.prefs.setInt(PrefKeys::PlayerColorId, 2);
    a.step();
    a.startMatch();
    EXPECT_EQ(a.player().knightColor, a.config.colors[2]);
    EXPECT_EQ(a.analytics.count("GD_Player_ColorID"), 1u);
    bool found = false;
    for (const RecordedEvent& e : a.analytics.events()) {
        if (e.name == "GD_Player_ColorID") found = e.value == 2.0f;
    }
    EXPECT_TRUE(found);
}

// ---- Spawn search and landing zone ------------------------------------------

TEST(KnightSpawn, PlayerSearchAcceptsByClearanceThenGivesUp) {
    // In a grid the clearest spot is a cell's centre, half a diagonal from four bots: 9.9 for
    // cells of 14 and 6.4 for cells of 9. So tries 1 to 75, which ask for a clearance of 12,
    // cannot succeed in the crowded case, and tries 76 to 150, which ask for 7, cannot succeed in
    // the packed one.
    struct Case {
        const char* name;
        std::vector<Vec2> bots;
        float minDist, maxDist; // accepted clearance
        int minTry, maxTry;     // tries the search took
    } cases[] = {
        // Only near the arena corners: a clearance of 12 is easy to find.
        {"open", {{-28, -28}, {28, -28}, {-28, 28}, {28, 28}}, 12, 1e9f, 1, 75},
        // Cells of 14: no spot is 12 clear, many are 7 clear.
        {"crowded", grid(-21, 21, 14), 7, 12, 76, 150},
        // Cells of 9: no spot is 7 clear; the 151st try takes what it has.
        {"packed", grid(-22.5f, 22.5f, 9), 0, 7, 151, 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaOptions o;
        o.bots = static_cast<int>(c.bots.size());
        // With the margin of 10, landing spots stay within 20 of the centre. Both grids reach
        // further out, to 21 and 22.5, so no spot lies beyond the outer bots where the clearance
        // could be larger.
        o.halfSize = 30;
        ArenaScene a(o);
        a.step();
        ASSERT_EQ(a.botCount(), o.bots);
        for (int i = 0; i < a.botCount(); ++i)
            place(a.bot(i), c.bots[static_cast<size_t>(i)]);
        // The bots have to stand in place by now, as the landing search measures against them. The
        // result is read from lastSpawnSearch() and not measured afterwards, because landing sends
        // near bots elsewhere.
        a.startMatch();
        Knight& p = a.player();
        const SpawnSearch& search = p.lastSpawnSearch();
        EXPECT_GE(search.nearestBotDistance, c.minDist);
        EXPECT_LT(search.nearestBotDistance, c.maxDist);
        EXPECT_GE(search.tries, c.minTry);
        EXPECT_LE(search.tries, c.maxTry);
        EXPECT_EQ(p.gameObject()->position(), (Vec3{search.position.x, search.position.y, 0}));
    }
}

TEST(KnightSpawn, PlayerLandingSendsNearBotsAwayOutsideTheSquare) {
    ArenaOptions o;
    o.bots = 9;
    o.halfSize = 30;
    ArenaScene a(o);
    a.step();
    // Every spot the player can land on has a bot within 14.2.
    std::vector<Vec2> spots = grid(-20, 20, 20);
    for (int i = 0; i < a.botCount(); ++i) {
        place(a.bot(i), spots[static_cast<size_t>(i)]);
        a.bot(i).score = 777; // a new life resets it
    }
    a.startMatch();
    Vec2 p = a.player().position2D();
    int replaced = 0;
    for (int i = 0; i < a.botCount(); ++i) {
        Knight& k = a.bot(i);
        SCOPED_TRACE(i);
        Vec2 at = k.position2D();
        float d = Vec2::distance(at, p);
        // A bot still on its spot was left alone, which is right only at a straight distance of 15
        // or more.
        if (at == spots[static_cast<size_t>(i)]) {
            EXPECT_GE(d, 15);
            EXPECT_EQ(k.score, 777);
            continue;
        }
        ++replaced;
        // A replaced bot is held to the square, so the larger of the two axis distances counts. An
        // offset of (12, 12) is 17 away in a straight line and would still fail.
        EXPECT_GE(std::max(std::fabs(at.x - p.x), std::fabs(at.y - p.y)), 15);
        // A new life scores 0 or between 87 and 500, so 777 cannot come back by chance.
        EXPECT_NE(k.score, 777);
        EXPECT_FALSE(k.isDead);
        EXPECT_TRUE(k.gameObject()->activeSelf());
    }
    // The grid's cells are 20 wide, so some bot is at most 14.14 from the player, inside the limit
    // of 15.
    EXPECT_GE(replaced, 1);
}

TEST(KnightSpawn, BotAvoidsTheSquareAroundAnActivePlayer) {
    ArenaScene a;
    a.step();
    a.startMatch();
    // Moved after startMatch(), which picks a landing spot itself. With the player at the origin,
    // a bot's coordinates are its offsets from the player.
    place(a.player(), {0, 0});
    Knight& k = a.bot(0);
    for (int i = 0; i < 300; ++i) {
        a.pool().Despawn(k.gameObject());
        Vec2 at = k.position2D();
        ASSERT_GE(std::max(std::fabs(at.x), std::fabs(at.y)), 15) << at.x << "," << at.y;
    }
}

// ---- Player-targeting roll ----------------------------------------------------

TEST(KnightLife, PlayerTargetingRollFollowsSurvivalTime) {
    // The bounds are 60 either side of the mean: 330 of 3000 for 11 in 100 and 480 for 16 in 100,
    // three standard deviations or more. The times sit on both sides of the steps at 20 s and 45 s
    // and show that the step itself belongs to the higher rate.
    struct Case {
        float survived;
        int lo, hi; // hunters among 3000 lives
    } cases[] = {
        {0, 0, 0},      {19.9f, 0, 0},     // never before 20 s
        {20, 270, 390}, {44.9f, 270, 390}, // 11 in 100
        {45, 420, 540}, {300, 420, 540},   // 16 in 100
    };
    ArenaScene a({.seed = 7, .bots = 1});
    a.step();
    Knight& k = a.bot(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.survived);
        // The roll takes this field as the seconds survived, so no match has to be played to that
        // length.
        a.gm().playerDieTime = c.survived;
        int hunters = 0;
        for (int i = 0; i < 3000; ++i) {
            a.pool().Despawn(k.gameObject());
            hunters += k.playerTargetter;
        }
        EXPECT_GE(hunters, c.lo);
        EXPECT_LE(hunters, c.hi);
    }
}

// ---- Scoring and spear growth -------------------------------------------------

TEST(KnightScore, GainScoreGrowsTheSpearAndSlowsTheKnight) {
    // The new spear is spear + (enemy - 1) x step + 0.1, capped at 10, and the points are enemy x
    // 50 with the fraction dropped. The step follows the size before the kill: 4.99 grows by 2 x
    // 0.25 + 0.1 to 5.59, past 5, still at the full step.
    struct Case {
        float spear, enemy;
        float expectSpear;
        int expectPoints;
    } cases[] = {
        {1, 1, 1.1f, 50},        // equal initial sizes: only the bonus
        {1, 1.75f, 1.2875f, 87}, // 87.5 points, the fraction dropped
        {4.99f, 3, 5.59f, 150},  // below half of the maximum: step 0.25
        {5, 3, 5.35f, 150},      // at half of the maximum: step 0.125
        {9.9f, 10, 10, 500},     // capped at the maximum
        {1, 0.2f, 0.9f, 10},     // a smaller victim shrinks the spear
    };
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enemy);
        // The new life puts out the glow of the case before, so the glow checks below see this
        // gain's work. Size and score are set after it, because the life may have come with a head
        // start.
        a.pool().Despawn(k.gameObject());
        k.spearSize = c.spear;
        k.score = 0;
        k.gainScore(c.enemy, false);
        EXPECT_NEAR(k.spearSize, c.expectSpear, 1e-5);
        EXPECT_EQ(k.spear->localScale(), (Vec3{k.spearSize, 1, 1}));
        EXPECT_EQ(k.score, c.expectPoints);
        EXPECT_NEAR(k.moveSpeed, sizedMoveSpeed(k.spearSize), 1e-5);
        EXPECT_NEAR(k.rotateSpeed, sizedRotateSpeed(k.spearSize), 1e-5);
        EXPECT_TRUE(k.isSpearGlowing);
        EXPECT_TRUE(k.handGlow->activeSelf());
        EXPECT_TRUE(k.spearGlow->activeSelf());
    }
    EXPECT_EQ(a.gm().playerKillCount, 0);
}

TEST(KnightScore, KillGlowFadesOutInAboutOneAndAThirdSeconds) {
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    k.gainScore(1, false);
    a.stepSeconds(1.2f);
    EXPECT_TRUE(k.isSpearGlowing);
    // The glow's alpha falls by 0.75 a second: 0.1 is left after 1.2 s and nothing after 1.33 s,
    // so the check at 1.4 s finds it off.
    EXPECT_NEAR(k.handGlowSprite->color.a, 1 - 0.75f * 1.2f, 0.02f);
    EXPECT_EQ(k.spearGlowSprite->color, k.handGlowSprite->color);
    a.stepSeconds(0.2f);
    EXPECT_FALSE(k.isSpearGlowing);
    EXPECT_FALSE(k.handGlow->activeSelf());
    EXPECT_FALSE(k.spearGlow->activeSelf());
}

TEST(KnightScore, PlayerGainsCountInTheMatchRecords) {
    ArenaScene a;
    a.step();
    a.startMatch();
    Knight& p = a.player();
    p.gainScore(2, false);
    EXPECT_EQ(a.gm().playerKillCount, 1);
    EXPECT_EQ(a.gm().playerScore, 100);
    // A boost pickup pays 3 points into both the knight's and the match's score but is no kill, so
    // the kill count stays at 1.
    p.gainBoostScore();
    EXPECT_EQ(p.score, 103);
    EXPECT_EQ(a.gm().playerScore, 103);
    EXPECT_EQ(a.gm().playerKillCount, 1);
}

TEST(KnightScore, PointsAndKillsSaturateAtTheTopOfTheRange) {
    ArenaScene a;
    a.step();
    a.startMatch();
    Knight& p = a.player();
    // The next gain is worth 100 points with room for one. Signed overflow is undefined in C++, so
    // the sum has to be clamped before it passes INT32_MAX.
    p.score = INT32_MAX - 1;
    a.gm().playerKillCount = INT32_MAX;
    p.gainScore(2, false);
    EXPECT_EQ(p.score, INT32_MAX);
    EXPECT_EQ(a.gm().playerScore, INT32_MAX);
    EXPECT_EQ(a.gm().playerKillCount, INT32_MAX);
    p.gainBoostScore();
    EXPECT_EQ(p.score, INT32_MAX);
}

// ---- Boost ----------------------------------------------------------------------

int framesUntilBoostEnds(ArenaScene& a, Knight& k, int limit = 1000) {
    int frames = 0;
    // The limit keeps a boost that does not end from hanging the test; the caller then gets 1000
    // frames, far above any expected maximum. A knight that is not boosting gives 0.
    while (k.boosting && frames < limit) {
        a.step();
        ++frames;
    }
    return frames;
}

TEST(KnightBoost, EndsWithTheAskedTimeOrTheReserve) {
    // Boosting drains 4 points a second: a reserve of 2 lasts 0.5 s, or 30 frames, while 1.5 s
    // take 90 frames and 6 of the 10 points. The frame bounds leave a little room at either end.
    struct Case {
        float reserve, asked;
        int minFrames, maxFrames;
        float reserveAfter;
    } cases[] = {
        {2, 1.5f, 29, 32, 0},  // the reserve runs out after about 0.5 s
        {10, 1.5f, 89, 92, 4}, // the asked 1.5 s come first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserve);
        ArenaScene a;
        a.step();
        Knight& k = quietBot(a, 0);
        k.boostPoint = c.reserve;
        k.AiBoost(c.asked);
        ASSERT_TRUE(k.boosting);
        EXPECT_NEAR(k.moveSpeed, 7 * 1.8f, 1e-4);
        EXPECT_NEAR(k.rotateSpeed, 6 * 1.15f, 1e-4);
        EXPECT_EQ(k.headAnim->timeScale(), 1.5f);
        EXPECT_EQ(k.shadowAnim->timeScale(), 1.5f);
        EXPECT_TRUE(k.boostTrail->emitting);
        EXPECT_EQ(k.boostTrail->time, 0.75f);

        int frames = framesUntilBoostEnds(a, k);
        EXPECT_GE(frames, c.minFrames);
        EXPECT_LE(frames, c.maxFrames);
        EXPECT_NEAR(k.boostPoint, c.reserveAfter, 0.1);
        EXPECT_EQ(k.moveSpeed, 7);
        EXPECT_EQ(k.rotateSpeed, 6);
        EXPECT_EQ(k.headAnim->timeScale(), 1);
        // The trail shrinks 0.1 s per second, then goes.
        EXPECT_TRUE(k.boostTrail->emitting);
        a.stepSeconds(1);
        EXPECT_NEAR(k.boostTrail->time, 0.65f, 0.01f);
        // A trail of 0.75 s shrinking by 0.1 s per second lasts 7.5 s; with this step 7.7 s have
        // passed since the boost ended.
        a.stepSeconds(6.7f);
        EXPECT_FALSE(k.boostTrail->emitting);
    }
}

TEST(KnightBoost, NewBoostStopsTheShrinkingTrail) {
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    k.AiBoost(0.2f);
    framesUntilBoostEnds(a, k);
    a.stepSeconds(1);
    ASSERT_LT(k.boostTrail->time, 0.7f);
    k.AiBoost(1);
    // 30 frames lie well inside the new boost of 60. If the old shrinking were still running, the
    // time would fall below 0.75 during them.
    for (int i = 0; i < 30; ++i) {
        a.step();
        ASSERT_EQ(k.boostTrail->time, 0.75f) << i;
    }
}

TEST(KnightBoost, LeavesABoostWithSizeSpeedsOnlyBelowTheInitialSpear) {
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    // A spear of 1 or more leaves the boost at the plain 7 and 6 whatever its size, so 3 does not
    // get its sized 6.2 and 5.33. A spear of 0.5 gets the sized 7.2 and 6.17.
    struct Case {
        float spear, move, rotate;
    } cases[] = {{3, 7, 6}, {0.5f, sizedMoveSpeed(0.5f), sizedRotateSpeed(0.5f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spear);
        k.spearSize = c.spear;
        k.boostPoint = 10;
        k.AiBoost(0.2f);
        framesUntilBoostEnds(a, k);
        EXPECT_NEAR(k.moveSpeed, c.move, 1e-5);
        EXPECT_NEAR(k.rotateSpeed, c.rotate, 1e-5);
    }
}

TEST(KnightBoost, KillDuringABoostDropsTheMultipliersButNotTheBoost) {
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    k.AiBoost(1.5f);
    a.step(10);
    float reserve = k.boostPoint;
    k.gainScore(1, false);
    // The gain computes both speeds anew from the spear's size, which overwrites the boosted 12.6
    // with 6.96. The boosting flag, the trail and the drain of the reserve go on as before.
    EXPECT_NEAR(k.moveSpeed, sizedMoveSpeed(1.1f), 1e-5);
    EXPECT_NEAR(k.rotateSpeed, sizedRotateSpeed(1.1f), 1e-5);
    a.step(10);
    EXPECT_TRUE(k.boosting);
    EXPECT_TRUE(k.boostTrail->emitting);
    EXPECT_LT(k.boostPoint, reserve);
    framesUntilBoostEnds(a, k);
    EXPECT_EQ(k.moveSpeed, 7);
    EXPECT_EQ(k.rotateSpeed, 6);
}

TEST(KnightBoost, AiBoostIsRefusedWhileBoostingOrEmpty) {
    struct Case {
        const char* name;
        bool alreadyBoosting;
        float reserve;
    } cases[] = {{"boosting", true, 10}, {"empty", false, 0}, {"overdrawn", false, -0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScene a;
        a.step();
        Knight& k = quietBot(a, 0);
        k.boostPoint = c.reserve;
        if (c.alreadyBoosting) k.AiBoost(1.5f);
        // Taken just before the refused call. In the boosting case these are the raised 12.6 and
        // 6.9, so the checks also show that the multipliers are not applied a second time.
        const float move = k.moveSpeed, rotate = k.rotateSpeed;
        const bool wasBoosting = k.boosting;
        k.AiBoost(1.5f);
        EXPECT_EQ(k.boosting, wasBoosting);
        EXPECT_EQ(k.moveSpeed, move);
        EXPECT_EQ(k.rotateSpeed, rotate);
        EXPECT_EQ(k.boostTrail->emitting, wasBoosting);
    }
}

// ---- Nearest-target tracking -------------------------------------------------

TEST(KnightTracking, PlayerWithinFifteenIsAlwaysTheTarget) {
    ArenaScene a({.bots = 4});
    a.step();
    a.startMatch();
    place(a.player(), {0, 0});
    // Each has another bot nearer than the player.
    Knight& atEdge = a.bot(0); // exactly 15 from the player
    Knight& beyond = a.bot(1); // 15.5 from the player
    place(atEdge, {15, 0});
    place(a.bot(2), {18, 0});
    place(beyond, {0, 15.5f});
    place(a.bot(3), {0, 17});
    a.stepSeconds(3);
    // Rules out the hunter roll, so the distance of exactly 15 must be what made the player the
    // target.
    ASSERT_FALSE(atEdge.playerTargetter);
    EXPECT_EQ(atEdge.nearestKnight, a.player().gameObject());
    EXPECT_EQ(ArenaScene::brainOf(atEdge).state, AIState::Targeting);
    EXPECT_EQ(beyond.nearestKnight, a.bot(3).gameObject());
    EXPECT_NE(ArenaScene::brainOf(beyond).state, AIState::Targeting);
}

TEST(KnightTracking, PlayerHunterKeepsItsTargetWhileThePlayerDies) {
    ArenaScene a;
    a.step();
    a.startMatch();
    place(a.player(), {0, 0});
    Knight& hunter = a.bot(0);
    Knight& neighbour = a.bot(1);
    Knight& killer = a.bot(2);
    place(hunter, {30, 0});
    place(neighbour, {35, 0});
    place(killer, {-30, 30});
    hunter.playerTargetter = true;
    a.stepSeconds(3);
    EXPECT_EQ(hunter.nearestKnight, a.player().gameObject()); // across the arena
    EXPECT_EQ(ArenaScene::brainOf(hunter).state, AIState::Targeting);

    // Hands the player's contact handler the killer's spear directly, so the death needs no
    // physics contact.
    ArenaScene::contactsOf(a.player()).onTriggerEnter(ArenaScene::spearOf(killer));
    ASSERT_TRUE(a.player().isDead);
    // The killer is about 67 away and the neighbour 5, so tracking would not pick the killer. If
    // the value is still there a second later, the hunter's target was left alone while the dead
    // player's object was active.
    hunter.nearestKnight = killer.gameObject(); // not the nearest: only kept, never chosen
    a.stepSeconds(1);
    ASSERT_TRUE(a.player().gameObject()->activeSelf());
    EXPECT_EQ(hunter.nearestKnight, killer.gameObject());

    a.stepSeconds(1);
    ASSERT_FALSE(a.player().gameObject()->activeSelf()); // the match is over
    EXPECT_EQ(hunter.nearestKnight, neighbour.gameObject());
}

TEST(KnightTracking, OnlyNonHuntersAreSteeredToPiecesInsideTheBoxOfEight) {
    // The box is tested per axis and its side is outside. (7.9, -7.9) is 11.2 away and steers,
    // while (2, 9) is only 9.2 away and does not.
    struct Case {
        const char* name;
        AIDifficulty difficulty;
        Vec2 piece; // offset from the bot
        bool steered;
    } cases[] = {
        {"hunter", AIDifficulty::Hunter, {5, 5}, false},
        {"normal", AIDifficulty::Normal, {5, 5}, true},
        {"dumb", AIDifficulty::Dumb, {5, 5}, true},
        {"just inside on both axes", AIDifficulty::Normal, {7.9f, -7.9f}, true},
        {"on the box's side", AIDifficulty::Normal, {8, 0}, false},
        {"near, but beyond the box along y", AIDifficulty::Normal, {2, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScene a({.bots = 1});
        a.step();
        a.clearPieces();
        Knight& k = quietBot(a, 0);
        place(k, {0, 0});
        GameObject* piece = a.spawnPiece(c.piece);
        Brain& brain = ArenaScene::brainOf(k);
        brain.difficulty = c.difficulty;
        // A marker direction: no piece in the table lies straight down, so any steering shows as a
        // change.
        brain.direction = {0, -1};
        brain.movementDecisionTimer = 0.7f;
        a.stepSeconds(3.5f);
        EXPECT_EQ(k.nearestPiece, piece);
        Vec2 expected = c.steered ? c.piece.normalized() : Vec2{0, -1};
        EXPECT_NEAR(brain.direction.x, expected.x, 1e-6);
        EXPECT_NEAR(brain.direction.y, expected.y, 1e-6);
        // Running to a piece restarts the wander clock.
        EXPECT_EQ(brain.movementDecisionTimer, c.steered ? 0.0f : 0.7f);
        // At most once every 1.25 s (75 frames).
        std::vector<int> steered;
        for (int f = 0; f < 300; ++f) {
            // Setting the marker again before each step means that a changed direction was written
            // in this very frame. 300 frames leave room for about four steerings.
            brain.direction = {0, -1};
            a.step();
            if (brain.direction != Vec2{0, -1}) steered.push_back(f);
        }
        if (c.steered)
            EXPECT_GE(steered.size(), 3u);
        else
            EXPECT_TRUE(steered.empty());
        for (size_t i = 1; i < steered.size(); ++i)
            EXPECT_NEAR(steered[i] - steered[i - 1], 75, 1) << i;
    }
}

TEST(KnightTracking, TargetNamedLikeThePlayerIsChasedForTheRestOfTheLife) {
    ArenaScene a({.bots = 3});
    a.step();
    a.startMatch();
    a.clearPieces();
    Knight& chaser = quietBot(a, 0);
    Knight& impostor = quietBot(a, 1);
    Knight& other = quietBot(a, 2);
    place(a.player(), {40, 40}); // far beyond the proximity rule
    place(chaser, {0, 0});
    place(impostor, {5, 0});
    place(other, {-45, -45});
    // Tracking knows the player by its object's name, so a bot with that name counts as the player
    // even though the real one is about 57 away.
    impostor.SetName(a.player().gameObject()->name());
    GameObject* piece = a.spawnPiece({3, 3}); // close enough to farm
    a.stepSeconds(3);
    ASSERT_FALSE(chaser.playerTargetter);
    EXPECT_EQ(chaser.nearestKnight, impostor.gameObject());
    EXPECT_EQ(chaser.nearestPiece, piece);
    EXPECT_EQ(ArenaScene::brainOf(chaser).state, AIState::Targeting);

    // An ordinary bot becomes the nearest: the state neither clears nor turns to farming.
    impostor.SetName("NotThePlayer");
    place(impostor, {45, -45});
    place(other, {10, 0});
    a.stepSeconds(2);
    EXPECT_EQ(chaser.nearestKnight, other.gameObject());
    EXPECT_EQ(ArenaScene::brainOf(chaser).state, AIState::Targeting);
}

// The limit of 15 is exclusive for pieces, unlike the player's, which still holds at exactly 15.
// No match is started and the other bot is 42 away, so the piece alone decides the state.
TEST(KnightTracking, NearPieceMakesAnUntargetedBotFarm) {
    struct Case {
        Vec2 piece;
        AIState expected;
    } cases[] = {{{14.9f, 0}, AIState::Farming}, {{15, 0}, AIState::Idle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece.x);
        ArenaScene a({.bots = 2});
        a.step();
        a.clearPieces();
        place(a.bot(0), {0, 0});
        place(a.bot(1), {-30, -30});
        a.spawnPiece(c.piece);
        a.stepSeconds(4);
        EXPECT_EQ(ArenaScene::brainOf(a.bot(0)).state, c.expected);
    }
}

} // namespace
