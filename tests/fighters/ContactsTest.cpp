/*
 * Exercises what happens when knights, spears and pieces touch, how pieces age and how a death
 * plays out, on the arena scene of the shared fixture. Most contacts are handed straight to
 * CollisionManager::onTriggerEnter, which makes them happen at a known moment without physics; the
 * manager called belongs to the knight that is touched, and the argument is the collider it meets.
 * Tests of throwing and of real overlaps switch physics on and step frames of 1/60 second. The
 * pool's active list is the state to watch: new pieces join at its end, and counts taken before a
 * contact are compared after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "fighters/BoostPiece.h"
#include "platform/render/RenderWorld.h"
#include "tests/fighters/ArenaFixture.h"

using namespace vl;
using namespace vl::testing;

namespace {

// A bot with its brain off, so that its own decisions do not disturb the sizes, scores and places
// a test sets.
Knight& quietBot(ArenaScene& a, int i) {
    Knight& k = a.bot(i);
    ArenaScene::brainOf(k).setEnabled(false);
    return k;
}

// The last `count` pieces taken from the pool: a death's fan, just thrown.
std::vector<GameObject*> newestPieces(ArenaScene& a, int count) {
    // New pieces go to the end of the list, so this must be called after a death before anything
    // else spawns or is collected. The list needs at least count pieces, or the range would begin
    // before it.
    const auto& list = a.pool().activeList;
    return {list.end() - count, list.end()};
}

bool inPlay(ArenaScene& a, GameObject* piece) {
    auto& list = a.pool().activeList;
    return piece->activeSelf() && std::find(list.begin(), list.end(), piece) != list.end();
}

// ---- Kills --------------------------------------------------------------------

TEST(Contacts, SpearKillsAndPaysTheKillerForTheVictimsSpear) {
    ArenaScene a;
    a.step();
    Knight& victim = quietBot(a, 0);
    Knight& killer = quietBot(a, 1);
    victim.spearSize = 2.5f;
    killer.spearSize = 1;
    killer.score = 0;
    place(victim, {0, 0});
    place(killer, {-4, 3});
    const size_t piecesBefore = a.pool().activeList.size();

    ArenaScene::contactsOf(victim).onTriggerEnter(ArenaScene::spearOf(killer));

    EXPECT_TRUE(victim.isDead);
    EXPECT_FALSE(ArenaScene::contactsOf(victim).thisCollider->enabled());
    EXPECT_EQ(a.pool().activeList.size(), piecesBefore + 3); // whole part of 2.5, plus one
    // 50 times the victim's spear size: 50 x 2.5 = 125.
    EXPECT_EQ(killer.score, 125);
    // A quarter of what the victim's spear had beyond 1, plus 0.1: 1 + 0.375 + 0.1 = 1.475.
    EXPECT_NEAR(killer.spearSize, 1 + 1.5f * 0.25f + 0.1f, 1e-5);
    EXPECT_TRUE(killer.isSpearGlowing);
    EXPECT_EQ(victim.spearSize, 2.5f); // the victim keeps its size for the reward
}

// The order of the two contacts shows in the numbers: the player is paid first and grows, so the
// bot is then paid for a longer spear, 50 x 1.475 = 73.75, cut to 73. The bot is already dead when
// its spear meets the player and still earns the kill.
TEST(Contacts, MutualKillInOneStepCreditsBoth) {
    ArenaScene a;
    a.step();
    a.startMatch();
    a.step();
    Knight& bot = quietBot(a, 0);
    Knight& player = a.player();
    place(bot, {5, 0});
    place(player, {0, 0});
    bot.spearSize = 2.5f;
    bot.score = 0;

    // Both contacts come out of the same physics step, one after the other.
    ArenaScene::contactsOf(bot).onTriggerEnter(ArenaScene::spearOf(player));
    ArenaScene::contactsOf(player).onTriggerEnter(ArenaScene::spearOf(bot));

    EXPECT_TRUE(bot.isDead);
    EXPECT_TRUE(player.isDead);
    EXPECT_EQ(player.score, 125);
    // The player's spear had already grown to 1.475 from the first kill.
    EXPECT_EQ(bot.score, 73);
    // The 0.475 beyond 1 gives 0.11875, and with the 0.1 the spear reaches 2.71875.
    EXPECT_NEAR(bot.spearSize, 2.5f + 0.475f * 0.25f + 0.1f, 1e-5);
    // The player's kill counts although the player died in the same step.
    EXPECT_EQ(a.gm().playerKillCount, 1);
    EXPECT_EQ(a.gm().playerScore, 125);
}

TEST(Contacts, DeadKnightIgnoresSpearsAndPieces) {
    ArenaScene a;
    a.step();
    Knight& dead = quietBot(a, 0);
    Knight& other = quietBot(a, 2);
    ArenaScene::contactsOf(dead).onTriggerEnter(ArenaScene::spearOf(a.bot(1)));
    ASSERT_TRUE(dead.isDead);
    const int score = dead.score;
    // 5 is below the cap of 10, so a piece wrongly taken would show as 6.
    const float reserve = dead.boostPoint = 5;
    const int otherScore = other.score;
    const float otherSpear = other.spearSize;
    GameObject* piece = a.spawnPiece({20, 20});
    // Counted after the spawn; a second death would scatter more pieces and change it.
    const size_t pieces = a.pool().activeList.size();

    ArenaScene::contactsOf(dead).onTriggerEnter(ArenaScene::colliderOf(piece));
    ArenaScene::contactsOf(dead).onTriggerEnter(ArenaScene::spearOf(other));

    EXPECT_TRUE(inPlay(a, piece));
    EXPECT_EQ(a.pool().activeList.size(), pieces);
    EXPECT_EQ(dead.score, score);
    EXPECT_EQ(dead.boostPoint, reserve);
    EXPECT_EQ(other.score, otherScore);
    EXPECT_EQ(other.spearSize, otherSpear);
}

// ---- Pieces -------------------------------------------------------------------

TEST(Contacts, PieceAddsReserveUpToTenAndThreePoints) {
    // A pickup adds 1 and stops at 10: 9.5 gives 10, not 10.5, and a full reserve stays full yet
    // still earns 3 points. A reserve slightly below zero is added to as it is, -0.2 to 0.8.
    struct Case {
        float reserve, expected;
    } cases[] = {{3, 4}, {9.5f, 10}, {10, 10}, {-0.2f, 0.8f}};
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserve);
        k.boostPoint = c.reserve;
        const int score = k.score;
        GameObject* piece = a.pool().activeList.front();
        ArenaScene::contactsOf(k).onTriggerEnter(ArenaScene::colliderOf(piece));
        EXPECT_FLOAT_EQ(k.boostPoint, c.expected);
        EXPECT_EQ(k.score, score + 3);
    }
}

TEST(Contacts, CollectedPiecesAreReplacedFifteenInsideTheArena) {
    ArenaScene a({.seed = 3, .halfSize = 40});
    a.step();
    Knight& k = quietBot(a, 0);
    CollisionManager& cm = ArenaScene::contactsOf(k);
    const int score = k.score;
    const size_t pieces = a.pool().activeList.size();
    ASSERT_EQ(pieces, 30u);
    // The arena reaches 40 and replacements keep 15 from its edge, which leaves -25 to 25 on both
    // axes.
    const float lo = -40 + 15, hi = 40 - 15;
    for (int i = 0; i < 200; ++i) {
        auto& list = a.pool().activeList;
        // With 30 pieces, steps of 7 visit every place in the list before repeating (0, 7, 14, 21,
        // 28, 5, ...), so both old and recent pieces are collected.
        GameObject* piece = list[static_cast<size_t>(i * 7) % list.size()];
        ArenaScene::contactsOf(k).onTriggerEnter(ArenaScene::colliderOf(piece));
        ASSERT_EQ(list.size(), pieces);
        Vec3 at = cm.spawnPosition;
        ASSERT_TRUE(at.x >= lo && at.x <= hi && at.y >= lo && at.y <= hi) << at.x << "," << at.y;
        ASSERT_EQ(at.z, 1);
        ASSERT_EQ(list.back()->position(), at);
        // A replacement keeps the pool's colour.
        const Color c = list.back()->getComponent<Sprite>()->color;
        ASSERT_TRUE(std::find(a.config.colors.begin(), a.config.colors.end(), c) != a.config.colors.end());
    }
    EXPECT_EQ(k.score, score + 600);
}

TEST(Contacts, OtherTagsChangeNothing) {
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    GameObject* natural = a.scene->createObject("Natural");
    natural->setTag("NaturelPiece");
    natural->addComponent<BoxCollider2D>();
    GameObject* rock = a.scene->createObject("Rock");
    rock->addComponent<BoxCollider2D>();
    // A piece-like tag, an object given no tag, and another knight's body as opposed to its spear.
    Collider* others[] = {&ArenaScene::colliderOf(natural), &ArenaScene::colliderOf(rock),
                          &ArenaScene::colliderOf(a.bot(1).gameObject())};
    k.boostPoint = 4;
    const int score = k.score;
    const size_t pieces = a.pool().activeList.size();
    for (Collider* other : others) {
        SCOPED_TRACE(other->gameObject()->name());
        ArenaScene::contactsOf(k).onTriggerEnter(*other);
        EXPECT_FALSE(k.isDead);
        EXPECT_EQ(k.score, score);
        EXPECT_EQ(k.boostPoint, 4);
        EXPECT_EQ(a.pool().activeList.size(), pieces);
        EXPECT_TRUE(other->gameObject()->activeSelf());
    }
}

TEST(Contacts, PlayerPickupLightsTheBoostBar) {
    ArenaScene a;
    a.step();
    a.startMatch();
    a.step();
    PlayerController& pc = a.pc();
    // The pickup raises 4 to 5, half of the full 10, hence both fills at 0.5.
    a.player().boostPoint = 4;
    ArenaScene::contactsOf(a.player()).onTriggerEnter(ArenaScene::colliderOf(a.pool().activeList.front()));
    EXPECT_TRUE(pc.boostBarGlow->activeSelf());
    EXPECT_TRUE(pc.isBoostBarGlowing);
    EXPECT_FLOAT_EQ(pc.boostBarCursorImage->fillAmount, 0.5f);
    EXPECT_FLOAT_EQ(pc.boostGlowImage->fillAmount, 0.5f);
    // The glow fades from 0.85 by 1.25 a second: 0.225 is left after half a second and nothing
    // after 0.68, so it must be off by 0.75. The tolerance of 0.03 covers one frame, worth about
    // 0.021.
    a.stepSeconds(0.5f);
    EXPECT_NEAR(pc.boostGlowImage->color.a, 0.85f - 1.25f * 0.5f, 0.03f);
    a.stepSeconds(0.25f);
    EXPECT_FALSE(pc.isBoostBarGlowing);
    EXPECT_FALSE(pc.boostBarGlow->activeSelf());
}

TEST(Pieces, UnseenPieceAgesOutAfterTenSecondsWithoutReplacement) {
    ArenaScene a;
    a.step();
    // With the other pieces gone, an empty list at the end proves that nothing replaced the old
    // piece.
    a.clearPieces();
    GameObject* piece = a.spawnPiece({0, 0});
    // Starts the age at zero, so that 594 frames (9.9 s) fall short of the limit and 12 more pass
    // it.
    piece->getComponent<BoostPiece>()->timer = 0;
    a.stepSeconds(9.9f);
    EXPECT_TRUE(inPlay(a, piece));
    a.stepSeconds(0.2f);
    EXPECT_FALSE(piece->activeSelf());
    EXPECT_TRUE(a.pool().activeList.empty());
    EXPECT_EQ(piece->getComponent<BoostPiece>()->timer, 0);
}

TEST(Pieces, VisiblePieceNeverAgesOut) {
    ArenaScene a;
    RenderWorld view(*a.scene, 1280, 720); // headless: works out what the camera sees
    a.step();
    a.clearPieces();
    GameObject* piece = a.spawnPiece({0, 0});
    GameObject* camera = a.refs.camera->gameObject();
    // 720 frames are 12 seconds, past the age at which an unseen piece goes.
    for (int i = 0; i < 12 * 60; ++i) {
        place(piece, camera->position().xy());
        a.step();
        ASSERT_TRUE(inPlay(a, piece)) << i;
    }
    // Out of sight at an age above 10 s (towards the arena's far corner, which keeps it
    // in: out of what a screen of any shape sees): gone within a frame or two.
    const Vec2 cam = camera->position().xy();
    // Moves 50 units on each axis towards the far side of the centre: a camera at (10, -5) sends
    // the piece to (-40, 45), inside bounds of 50.
    place(piece, cam + Vec2{cam.x > 0 ? -50.0f : 50.0f, cam.y > 0 ? -50.0f : 50.0f});
    a.step(2);
    EXPECT_FALSE(piece->activeSelf());
}

// ---- Another kind of piece ---------------------------------------------------

// A kind of piece only this test knows. Its row, its builder and its effect are all it
// takes: nothing of the game changes for it.
constexpr std::string_view WHETSTONE = "Whetstone";

void buildWhetstone(GameObject& stone, const PieceShape& shape) {
    stone.addComponent<Sprite>()->size = {shape.size, shape.size};
    stone.addComponent<BoxCollider2D>()->setSize({shape.hitBox, shape.hitBox});
    stone.addComponent<Rigidbody2D>();
}

// A touch lengthens the spear by half a unit; the stone goes back to its pool unreplaced.
void whet(const PieceContact& contact) {
    // The handler sits on the same object as the knight that touched the stone, which is how the
    // effect finds its spear.
    contact.handler.gameObject()->getComponent<Knight>()->spearSize += 0.5f;
    PoolManager::Instance->Despawn(&contact.piece);
}

// The row does not set listed, and the test below expects stones to stay off activeList, the list
// that the bots' piece query reads.
constexpr PieceKind WHETSTONE_KIND{
    .poolName = WHETSTONE, .tag = WHETSTONE, .build = buildWhetstone, .collect = whet, .copiesPerBot = 1};

TEST(PieceKinds, AStandInKindIsPooledBuiltCollectedAndHandedBackFromItsRow) {
    const ArenaOptions o{.physics = true};
    SceneConfig config = arenaConfig(o);
    // Must be in the config before the scene is built, since the pools are made from it there.
    config.piecePools.push_back({&WHETSTONE_KIND, 3});
    ArenaScene a(o, config);
    a.step();
    for (int i = 0; i < a.botCount(); ++i) {
        ArenaScene::brainOf(a.bot(i)).setEnabled(false);
        // The bots stand at x -45, -25 and -5 on y 45, clear of the origin where the contact takes
        // place.
        place(a.bot(i), {-45.0f + 20 * i, 45});
    }
    a.clearPieces();
    a.step();

    // Its pool and template come from the row.
    PoolManager::ObjectPool* stones = a.pool().GetObjectPool(WHETSTONE);
    ASSERT_NE(stones, nullptr);
    EXPECT_EQ(stones->objects().size(), 3u);
    GameObject* stoneTemplate = a.refs.pieceTemplates.back();
    EXPECT_EQ(stoneTemplate->name(), WHETSTONE);
    EXPECT_TRUE(stoneTemplate->compareTag(WHETSTONE));

    // A knight at rest on a stone and a boost piece: one physics step, each kind's effect.
    Knight& k = a.bot(0);
    place(k, {0, 0});
    // Without speed the knight is still over both pieces when the physics step looks for overlaps.
    k.rgbd->stop();
    const float spear = k.spearSize;
    k.boostPoint = 4;
    const int score = k.score;
    GameObject* stone = a.pool().Spawn(WHETSTONE, Vec3{0, 0, 1}, Quat::identity());
    ASSERT_NE(stone, nullptr);
    GameObject* boost = a.spawnPiece({0, 0});
    EXPECT_EQ(a.pool().activeList, std::vector<GameObject*>{boost}) << "a stone is not on the bots' list";
    a.step(2);

    EXPECT_FLOAT_EQ(k.spearSize, spear + 0.5f);
    EXPECT_FALSE(stone->activeSelf());
    EXPECT_FLOAT_EQ(k.boostPoint, 5);
    EXPECT_EQ(k.score, score + 3);
    ASSERT_EQ(a.pool().activeList.size(), 1u) << "the boost piece is replaced, the stone is not";
    EXPECT_NE(a.pool().activeList.front()->position().xy(), Vec2(0, 0));
    // Handed back to its own pool, where the next stone is that copy again.
    EXPECT_EQ(stone->parent(), stones->holder());
    EXPECT_EQ(a.pool().Spawn(WHETSTONE), stone);

    // Beyond the wall, where nobody reaches: the fence keeps only the kinds whose row asks.
    GameObject* outStone = a.pool().Spawn(WHETSTONE, Vec3{45, -30, 1}, Quat::identity());
    // An x of 45 is within the bounds of 50, yet the boost piece must be drawn back below 38 while
    // the stone stays put.
    GameObject* outBoost = a.spawnPiece({45, -25});
    a.step();
    EXPECT_EQ(outStone->position().xy(), Vec2(45, -30));
    EXPECT_LT(outBoost->position().x, 38);
}

// ---- Death and scattering -----------------------------------------------------

TEST(Death, SpearSizeSetsThePiecesAndTheFan) {
    // The number of pieces is the whole part of the spear plus one: 4.2 gives 5. Piece k leaves at
    // k times base degrees on alternating sides, so those five go to 0, -16, 32, -48 and 64. The
    // widest angle in these cases is 80 degrees (10 x 8), so no piece is thrown back towards the
    // killer.
    struct Case {
        float spear;
        int pieces;
        float base;
    } cases[] = {{1.5f, 2, 33}, {4.2f, 5, 16}, {10.5f, 11, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spear);
        ArenaScene a({.physics = true});
        for (int i = 0; i < a.botCount(); ++i)
            quietBot(a, i);
        Knight& victim = a.bot(0);
        place(victim, {0, 0});
        place(a.bot(1), {-40, 40});
        place(a.bot(2), {40, -40});
        a.step();
        // Not one of the config's four colours, so a match proves that the pieces took the
        // victim's.
        victim.knightColor = Color{0.3f, 0.6f, 0.9f, 1};
        victim.spearSize = c.spear;
        // The killer's place is left of the victim, so straight away from it is +x, angle 0, and
        // the angles below need no offset.
        const PieceFan fan = victim.divideIntoPieces(Vec3{-3, 0, 0});
        victim.die();
        ASSERT_EQ(fan.pieces, c.pieces);
        ASSERT_EQ(fan.fanUnit, c.base);
        const std::vector<GameObject*> thrown = newestPieces(a, fan.pieces);
        for (GameObject* piece : thrown) {
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->position(), (Vec3{0, 0, 0}));
            EXPECT_EQ(piece->getComponent<Sprite>()->color, victim.knightColor);
        }
        a.step(); // the push acts over one physics step
        std::set<float> speeds;
        for (int k = 0; k < c.pieces; ++k) {
            SCOPED_TRACE(k);
            const Rigidbody2D* body = thrown[static_cast<size_t>(k)]->getComponent<Rigidbody2D>();
            Vec2 v = body->velocity();
            // A piece at rest would give atan2 an angle of 0 and pass as the first of the fan.
            ASSERT_GT(v.length(), 0);
            // Away from the killer, alternately to either side: 0, -1, +2, -3, ... units.
            float expected = (k % 2 == 0 ? 1.0f : -1.0f) * k * c.base;
            EXPECT_NEAR(std::atan2(v.y, v.x) * RAD2DEG, expected, 0.05);
            // Force 3 x 200 x r, r in [1.5, 2], over one step, then the step's damping.
            const float perR = 3 * 200 * DT / body->mass() / (1 + DT * body->linearDamping());
            EXPECT_GE(v.length(), 1.5f * perR * (1 - 1e-5f));
            EXPECT_LE(v.length(), 2.0f * perR * (1 + 1e-5f));
            speeds.insert(v.length());
        }
        EXPECT_GT(speeds.size(), 1u); // each piece draws its own multiplier
    }
}

TEST(Death, KillerOnTheVictimGivesNoPush) {
    ArenaScene a({.physics = true});
    for (int i = 0; i < a.botCount(); ++i)
        quietBot(a, i);
    Knight& victim = a.bot(0);
    place(victim, {2, 3});
    place(a.bot(1), {-40, 40});
    place(a.bot(2), {40, -40});
    a.step();
    victim.spearSize = 3.2f;
    // Killer and victim at the same point leave no direction to push along. The pieces must stay
    // where they fell with a velocity of exactly zero; a NaN from normalising a zero vector would
    // fail the comparison too.
    const PieceFan fan = victim.divideIntoPieces(victim.gameObject()->position());
    victim.die();
    const std::vector<GameObject*> thrown = newestPieces(a, fan.pieces);
    a.step(3);
    ASSERT_EQ(fan.pieces, 4);
    for (GameObject* piece : thrown) {
        EXPECT_EQ(piece->getComponent<Rigidbody2D>()->velocity(), (Vec2{0, 0}));
        EXPECT_NEAR(piece->position().x, 2, 1e-5);
        EXPECT_NEAR(piece->position().y, 3, 1e-5);
    }
}

TEST(Death, DyingKnightStopsHidesAndFades) {
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    k.gainScore(1, false); // glowing at the moment of death
    ArenaScene::contactsOf(k).onTriggerEnter(ArenaScene::spearOf(a.bot(1)));
    EXPECT_EQ(k.moveSpeed, 0);
    EXPECT_EQ(k.rotateSpeed, 0);
    EXPECT_EQ(k.rgbd->velocity(), (Vec2{0, 0}));
    // A time scale of zero freezes the head's animation.
    EXPECT_EQ(k.headAnim->timeScale(), 0);
    for (GameObject* part :
         {k.spear, k.hand, k.handGlow, k.spearGlow, k.headAnim->gameObject(), k.shadowAnim->gameObject()}) {
        EXPECT_FALSE(part->activeSelf()) << part->name();
    }
    EXPECT_TRUE(k.dieEffect->activeSelf());
    EXPECT_EQ(k.dieEffectSprite->color, k.knightColor.withAlpha(1));
    a.stepSeconds(0.5f);
    // The name loses its opacity over about one second: half is left after 0.5 s and next to
    // nothing after 1.05 s.
    EXPECT_NEAR(k.playerName->color.a, 0.5f, 0.05f);
    EXPECT_EQ(k.playerName->color.r, 1);
    EXPECT_LT(k.dieEffectSprite->color.a, 0.75f);
    a.stepSeconds(0.55f);
    EXPECT_NEAR(k.playerName->color.a, 0.0f, 0.02f);
}

TEST(Death, BotComesBackResetAboutOneAndAHalfSecondsLater) {
    ArenaScene a;
    a.step();
    Knight& k = quietBot(a, 0);
    k.AiBoost(5); // still boosting when its next life begins
    a.step(5);
    // Read before the contact, to compare with the place where the next life begins.
    const Vec2 diedAt = k.position2D();
    ArenaScene::contactsOf(k).onTriggerEnter(ArenaScene::spearOf(a.bot(1)));
    int frames = 0;
    // The cap of 300 frames, 5 seconds, turns a knight that does not return into a failed check
    // instead of an endless loop.
    while (k.isDead && frames < 300) {
        a.step();
        ++frames;
    }
    // 90 frames are 1.5 seconds and 105 are 1.75.
    EXPECT_GE(frames, 90);
    EXPECT_LE(frames, 105);
    EXPECT_FALSE(k.boosting);
    EXPECT_EQ(k.boostPoint, 10);
    EXPECT_LE(k.moveSpeed, 7);
    EXPECT_NE(k.position2D(), diedAt);
    EXPECT_TRUE(ArenaScene::contactsOf(k).thisCollider->enabled());
    EXPECT_TRUE(k.spear->activeSelf());
    EXPECT_TRUE(k.hand->activeSelf());
    EXPECT_TRUE(k.headAnim->gameObject()->activeSelf());
    EXPECT_FALSE(k.dieEffect->activeSelf());
    EXPECT_EQ(k.playerName->color, k.nameColor);
    // The last life's boost is gone with it.
    a.step(60);
    EXPECT_EQ(k.boostPoint, 10);
    EXPECT_FALSE(k.boosting);
}

TEST(Death, PlayerDeathEndsTheMatchAfterTheBurst) {
    ArenaScene a;
    a.step();
    a.startMatch();
    a.step();
    ArenaScene::contactsOf(a.player()).onTriggerEnter(ArenaScene::spearOf(a.bot(0)));
    int frames = 0;
    // The player's object goes inactive when its burst is over, within the same 1.5 to 1.75
    // seconds as a bot's return.
    while (a.player().gameObject()->activeSelf() && frames < 300) {
        a.step();
        ++frames;
    }
    EXPECT_GE(frames, 90);
    EXPECT_LE(frames, 105);
    // The loop ends on the frame in which the player's object went off, so the dead scene and the
    // arrow must have changed by that same frame.
    EXPECT_TRUE(a.gm().deadScene->activeSelf());
    EXPECT_FALSE(a.pc().controllerArrow->activeSelf());
}

} // namespace
