// The in-memory ranks against a count done by hand, over random offers with many ties.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "server/RankBoard.h"

namespace vl::server {
namespace {

TEST(RankBoard, RanksTopAndAroundAgreeWithACountByHand) {
    // A fixed seed gives the same offers on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    RankBoard board;
    std::map<std::int64_t, std::int64_t> best;
    for (int i = 0; i < 3000; ++i) {
        const std::int64_t player = rng() % 400;
        const std::int64_t value = rng() % 60; // few values: ties everywhere
        board.offer(player, value);
        best[player] = std::max(best.count(player) ? best[player] : value, value);
    }
    ASSERT_EQ(board.size(), best.size());
    auto rankByHand = [&](std::int64_t v) {
        // One more than the number of players strictly above: values 9, 9, 5 rank 1, 1, 3.
        return 1 + std::count_if(best.begin(), best.end(), [&](const auto& e) { return e.second > v; });
    };
    for (const auto& [player, value] : best) {
        const auto row = board.rowOf(player);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value, value);
        EXPECT_EQ(row->rank, rankByHand(value));
        const auto around = board.around(player, 5);
        ASSERT_FALSE(around.empty());
        // At most five rows above, the player's own and five below.
        EXPECT_LE(around.size(), 11u);
        EXPECT_TRUE(
            std::any_of(around.begin(), around.end(), [&](const auto& r) { return r.player == player; }));
        // Comparing with > asks for falling values and lets equal neighbours pass.
        EXPECT_TRUE(std::is_sorted(around.begin(), around.end(),
                                   [](const auto& a, const auto& b) { return a.value > b.value; }));
    }
    const auto top = board.top(100);
    ASSERT_EQ(top.size(), 100u);
    for (const auto& r : top)
        EXPECT_EQ(r.rank, rankByHand(r.value));
    EXPECT_FALSE(board.rowOf(100000));
    EXPECT_TRUE(board.around(100000, 5).empty());
}

TEST(RankBoard, AroundTheFirstAndLastKeepsToTheBoard) {
    RankBoard board;
    for (std::int64_t p = 0; p < 20; ++p)
        board.offer(p, 100 - p);
    // Values run from 100 for player 0 down to 81 for player 19, so at either end one side has no
    // rows: 5 + 1 = 6.
    EXPECT_EQ(board.around(0, 5).size(), 6u);
    EXPECT_EQ(board.around(19, 5).size(), 6u);
    EXPECT_EQ(board.around(10, 5).size(), 11u);
    // Player 10 holds 90 at rank 11; five rows up is player 5 with 95.
    EXPECT_EQ(board.around(10, 5).front().player, 5);
    EXPECT_FALSE(board.offer(3, 1)); // lower than its best
    EXPECT_EQ(board.rowOf(3)->value, 97);
}

} // namespace
} // namespace vl::server
