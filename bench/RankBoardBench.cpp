// The server's ranks: a player's rank, the rows around them, the top 100 and a new best,
// on boards of 10,000 and 1,000,000 players (the cost grows with log n, and cache misses).

#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "server/RankBoard.h"

namespace {

// One board per size, made once: most scores low, a long tail, many ties.
vl::server::RankBoard& boardOf(std::int64_t players) {
    static std::map<std::int64_t, vl::server::RankBoard> boards;
    auto [it, fresh] = boards.try_emplace(players);
    if (fresh) {
        std::mt19937_64 rng(30);
        std::geometric_distribution<std::int64_t> score(0.002);
        for (std::int64_t p = 0; p < players; ++p)
            it->second.offer(p, score(rng));
    }
    return it->second;
}

void RankOfAPlayer(benchmark::State& state) {
    const std::int64_t players = state.range(0);
    auto& board = boardOf(players);
    std::mt19937_64 rng(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(board.rowOf(static_cast<std::int64_t>(rng() % players)));
}
BENCHMARK(RankOfAPlayer)->Arg(10000)->Arg(1000000);

void FiveAboveAndBelow(benchmark::State& state) {
    const std::int64_t players = state.range(0);
    auto& board = boardOf(players);
    std::mt19937_64 rng(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(board.around(static_cast<std::int64_t>(rng() % players), 5));
}
BENCHMARK(FiveAboveAndBelow)->Arg(10000)->Arg(1000000);

void TopHundred(benchmark::State& state) {
    const std::int64_t players = state.range(0);
    auto& board = boardOf(players);
    for (auto _ : state)
        benchmark::DoNotOptimize(board.top(100));
}
BENCHMARK(TopHundred)->Arg(10000)->Arg(1000000);

void ANewBest(benchmark::State& state) {
    const std::int64_t players = state.range(0);
    auto& board = boardOf(players);
    std::mt19937_64 rng(3);
    std::int64_t value = 1000000;
    for (auto _ : state)
        benchmark::DoNotOptimize(board.offer(static_cast<std::int64_t>(rng() % players), ++value));
}
BENCHMARK(ANewBest)->Arg(10000)->Arg(1000000);

} // namespace

BENCHMARK_MAIN();
