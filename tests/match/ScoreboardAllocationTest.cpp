// The scoreboard is rebuilt every frame: after its first refresh it must not touch
// the heap. Lives in its own binary because it replaces the global allocation functions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/match/MatchScene.h"

namespace {
std::atomic<long> gAllocations{0};
std::atomic<bool> gCounting{false};
} // namespace

void* operator new(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace vl;

TEST(ScoreboardAllocation, ARefreshAllocatesNothing) {
    vl::test::MatchScene m;
    m.launch();
    m.gm->startGame();
    m.refs.player->SetName("A-rather-long-player-name");
    m.step();
    // Warm up with the widest texts the loop below produces.
    for (size_t i = 0; i < 40; ++i) m.bot(i)->score = 1000000 + static_cast<int>(i);
    m.gm->playerScore = 1000000;
    m.gm->playerDieTime = 100000;
    m.gm->printScores();

    gAllocations = 0;
    gCounting = true;
    for (int frame = 0; frame < 50; ++frame) {
        for (size_t i = 0; i < 40; ++i) m.bot(i)->score = (frame * 7 + static_cast<int>(i) * 13) % 900;
        m.refs.player->score = frame * 11;
        m.gm->playerScore = frame * 11;
        m.gm->playerDieTime = static_cast<float>(frame);
        m.gm->firstRankFlag = false;
        m.gm->printScores();
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}
