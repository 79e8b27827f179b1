// The server's ranks at a million players: a player's rank, the rows around them, the
// top 100, and a new best, each on one board of 1,000,000 best values (many ties).

#include <benchmark/benchmark.h>

#include <random>

#include "server/RankBoard.h"

namespace {

constexpr std::int64_t PLAYERS = 1000000;

vl::server::RankBoard& millionBoard() {
    static vl::server::RankBoard board = [] {
        vl::server::RankBoard b;
        std::mt19937_64 rng(30);
        std::geometric_distribution<std::int64_t> score(0.002); // most scores low, a long tail
        for (std::int64_t p = 0; p < PLAYERS; ++p)
            b.offer(p, score(rng));
        return b;
    }();
    return board;
}

void RankOfAPlayer(benchmark::State& state) {
    auto& board = millionBoard();
    std::mt19937_64 rng(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(board.rowOf(static_cast<std::int64_t>(rng() % PLAYERS)));
}
BENCHMARK(RankOfAPlayer);

void FiveAboveAndBelow(benchmark::State& state) {
    auto& board = millionBoard();
    std::mt19937_64 rng(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(board.around(static_cast<std::int64_t>(rng() % PLAYERS), 5));
}
BENCHMARK(FiveAboveAndBelow);

void TopHundred(benchmark::State& state) {
    auto& board = millionBoard();
    for (auto _ : state)
        benchmark::DoNotOptimize(board.top(100));
}
BENCHMARK(TopHundred);

void ANewBest(benchmark::State& state) {
    auto& board = millionBoard();
    std::mt19937_64 rng(3);
    std::int64_t value = 1000000;
    for (auto _ : state)
        benchmark::DoNotOptimize(board.offer(static_cast<std::int64_t>(rng() % PLAYERS), ++value));
}
BENCHMARK(ANewBest);

} // namespace

BENCHMARK_MAIN();
