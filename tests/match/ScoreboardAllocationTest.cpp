// The scoreboard is rebuilt every frame: after its first refresh it must not touch
// the heap. Lives in its own binary because it replaces the global allocation functions.
#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <cstdlib>

#include "tests/match/MatchScene.h"

using namespace vl;

TEST(ScoreboardAllocation, ARefreshAllocatesNothing) {
    vl::test::MatchScene m;
    m.launch();
    m.gm->startGame();
    m.refs.player->SetName("A-rather-long-player-name");
    m.step();
    // Warm up with the widest texts the loop below produces.
    for (size_t i = 0; i < 40; ++i)
        m.bot(i)->score = 1000000 + static_cast<int>(i);
    m.gm->playerScore = 1000000;
    m.gm->playerDieTime = 100000;
    m.gm->printScores();
    vl::test::startCountingAllocations();
    for (int frame = 0; frame < 50; ++frame) {
        for (size_t i = 0; i < 40; ++i)
            m.bot(i)->score = (frame * 7 + static_cast<int>(i) * 13) % 900;
        m.refs.player->score = frame * 11;
        m.gm->playerScore = frame * 11;
        m.gm->playerDieTime = static_cast<float>(frame);
        m.gm->firstRankFlag = false;
        m.gm->printScores();
    }
    EXPECT_EQ(vl::test::stopCountingAllocations(), 0);
}
