// Contacts that begin in the same physics step, through a real step of the built
// scene: two knights that spear each other both die, and a piece two knights reach
// at once is collected once.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/fighters/ArenaFixture.h"

using namespace vl;
using namespace vl::testing;

namespace {

// Where the knight's spear tip is, in world space.
Vec2 tipOf(const Knight& k) {
    const auto* tip = k.spear->getComponent<BoxCollider2D>();
    return k.spear->transformPoint(tip->offset());
}

// Turns the knight's body (its lance with it) and puts it where its tip lands on `tipAt`.
void aimTipAt(Knight& k, float bodyDegrees, Vec2 tipAt) {
    k.body->setRotation(Quat::fromDegrees(bodyDegrees));
    place(k, tipAt - (tipOf(k) - k.position2D()));
}

// Everybody but the two knights under test far away, nobody moving, no pieces.
struct Duel {
    ArenaScene a{{.physics = true}};
    Knight* first = nullptr;
    Knight* second = nullptr;

    explicit Duel(bool withPlayer) {
        for (int i = 0; i < a.botCount(); ++i)
            ArenaScene::brainOf(a.bot(i)).setEnabled(false);
        if (withPlayer) a.startMatch();
        a.step();
        for (int i = 0; i < a.botCount(); ++i)
            place(a.bot(i), {-45.0f + 6 * i, 45});
        first = withPlayer ? &a.player() : &a.bot(0);
        second = &a.bot(1);
        place(*first, {0, 0});
        place(*second, {20, 0});
        a.clearPieces();
        a.step();
    }
    void stopAll() {
        for (int i = 0; i < a.botCount(); ++i)
            a.bot(i).rgbd->stop();
        if (a.player().rgbd) a.player().rgbd->stop(); // set up when the player first plays
    }
};

enum class Layout {
    SpearInEachBody, // each tip in the other's hit box
    SpearOnSpear,    // only the tips touch
    OneWay,          // the first's tip in the second's hit box, the second faces away
};

TEST(MutualKill, OneStepOfContactsKillsAndCreditsEveryKnightItShould) {
    struct Case {
        const char* name;
        Layout layout;
        bool withPlayer;
        bool firstDies, secondDies;
    };
    const Case cases[] = {
        {"spear in each body, two bots", Layout::SpearInEachBody, false, true, true},
        {"spear in each body, player and bot", Layout::SpearInEachBody, true, true, true},
        {"spear on spear", Layout::SpearOnSpear, false, true, true},
        {"one way", Layout::OneWay, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Duel d(c.withPlayer);
        Knight& first = *d.first;
        Knight& second = *d.second;
        ASSERT_EQ(first.spearSize, 1);
        ASSERT_EQ(second.spearSize, 1);
        const int firstScore = first.score, secondScore = second.score;

        first.body->setRotation(Quat::identity());
        place(first, {0, 0});
        switch (c.layout) {
        case Layout::SpearInEachBody:
            aimTipAt(second, 180, first.position2D());
            break;
        case Layout::SpearOnSpear:
            aimTipAt(second, 180, tipOf(first));
            break;
        case Layout::OneWay:
            second.body->setRotation(Quat::identity());
            place(second, tipOf(first));
            break;
        }
        d.stopAll();
        d.a.step(); // one physics step sees every contact of the layout at once

        struct Side {
            Knight* knight;
            int scoreBefore;
            bool dies;
        };
        const Side sides[] = {{&first, firstScore, c.firstDies}, {&second, secondScore, c.secondDies}};
        for (size_t i = 0; i < 2; ++i) {
            const Side& victim = sides[i];
            const Side& killer = sides[1 - i];
            SCOPED_TRACE(i == 0 ? "first as victim" : "second as victim");
            EXPECT_EQ(victim.knight->isDead, victim.dies);
            // A kill pays at least the victim's starting spear (50) and grows the killer's.
            const int gain = killer.knight->score - killer.scoreBefore;
            if (victim.dies) {
                EXPECT_GE(gain, 50);
                EXPECT_GT(killer.knight->spearSize, 1);
            } else {
                EXPECT_EQ(gain, 0);
            }
        }
        if (c.firstDies && c.secondDies) {
            // The second kill in the delivery pays for a spear the first kill grew.
            const int gains[] = {first.score - firstScore, second.score - secondScore};
            const auto [low, high] = std::minmax_element(std::begin(gains), std::end(gains));
            EXPECT_EQ(*low, 50);
            EXPECT_EQ(*high, 55);
        }
        if (c.withPlayer) {
            EXPECT_EQ(d.a.gm().playerKillCount, 1) << "the player's kill counts though it died in the step";
            EXPECT_EQ(d.a.gm().playerScore, first.score);
        }
    }
}

TEST(MutualKill, APieceTwoKnightsReachInOneStepIsCollectedOnce) {
    // The pool hands out its first free copy: either the collected piece itself
    // comes back as the replacement, or another copy does and the collected one
    // stays handed back.
    for (const bool pieceComesBack : {true, false}) {
        SCOPED_TRACE(pieceComesBack ? "the piece is the replacement" : "another copy is");
        Duel d(false);
        Knight& first = *d.first;
        Knight& second = *d.second;
        // Hit boxes 0.9 wide, 0.8 apart: a 1 x 1 piece between them overlaps both.
        place(first, {0, 0});
        place(second, {0.8f, 0});
        GameObject* spare = pieceComesBack ? nullptr : d.a.spawnPiece({30, 30});
        GameObject* piece = d.a.spawnPiece({0.4f, 0});
        ASSERT_NE(piece, nullptr);
        if (spare) d.a.pool().Despawn(spare); // now the first free copy
        first.boostPoint = second.boostPoint = 5;
        const int scores = first.score + second.score;
        d.stopAll();
        d.a.step();

        EXPECT_EQ(first.boostPoint + second.boostPoint, 11) << "one knight collects it";
        EXPECT_EQ(first.score + second.score, scores + 3);
        // Handed back once, replaced once: the one piece in play is the replacement.
        Knight& collector = first.boostPoint > 5 ? first : second;
        const auto& list = d.a.pool().activeList;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front() == piece, pieceComesBack);
        EXPECT_EQ(list.front()->position(), ArenaScene::contactsOf(collector).spawnPosition);
        EXPECT_FALSE(first.isDead || second.isDead);
    }
}

} // namespace
