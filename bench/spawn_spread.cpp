// Where the player's knight starts a match, over many seeded starts of the headless
// game on the shipped assets: how far each start lands from the player's wall, as a
// table of the share within 1, 6 and 12 units and the quartiles.
//
//   spawn_spread [--starts N] [--first-seed S] [--wait FRAMES]
//
// Each start is its own seeded launch: the records screen runs FRAMES frames (the bots
// move about), then play is pressed and the distance is read after the first match
// frame, once the wall has had its say.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Game.h"
#include "base/ArenaWall.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

using namespace vl;

namespace {

const ArenaWall* wallOf(const Game& g) {
    for (const auto& o : g.scene->objects())
        if (auto* w = o->getComponent<ArenaWall>()) return w;
    return nullptr;
}

// Distance from p to the nearest side of the rectangle it stands in (0 on or beyond a side).
float distanceToWall(const Arena& wall, Vec2 p) {
    const float d = std::min({p.x - wall.minX, wall.maxX - p.x, p.y - wall.minY, wall.maxY - p.y});
    return std::max(d, 0.0f);
}

float quantile(const std::vector<float>& sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<size_t>(at);
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    const double f = at - static_cast<double>(lo);
    return static_cast<float>(sorted[lo] * (1 - f) + sorted[hi] * f);
}

} // namespace

int main(int argc, char** argv) {
    int starts = 1000, wait = 60;
    std::uint64_t firstSeed = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--starts") && i + 1 < argc)
            starts = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--first-seed") && i + 1 < argc)
            firstSeed = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--wait") && i + 1 < argc)
            wait = std::atoi(argv[++i]);
    }
    if (starts < 1) starts = 1;
    Log::setThreshold(LogLevel::Error);

    std::vector<float> distances;
    distances.reserve(static_cast<size_t>(starts));
    Arena wall{};
    float radius = 0;
    for (int i = 0; i < starts; ++i) {
        GameOptions options;
        options.assetsDir = VL_SPREAD_ASSETS_DIR;
        options.seed = firstSeed + static_cast<std::uint64_t>(i);
        std::string error;
        auto game = Game::create(options, error);
        if (!game) {
            std::fprintf(stderr, "spawn_spread: %s\n", error.c_str());
            return 1;
        }
        const ArenaWall* w = wallOf(*game);
        if (!w) {
            std::fprintf(stderr, "spawn_spread: the scene has no wall\n");
            return 1;
        }
        wall = w->arena;
        radius = w->radius;
        for (int f = 0; f < wait; ++f)
            game->step(1.0f / 60);
        game->refs.gameManager->startGame();
        game->step(1.0f / 60);
        distances.push_back(distanceToWall(wall, game->refs.player->position2D()));
    }

    std::sort(distances.begin(), distances.end());
    auto within = [&](float d) {
        const auto n = std::upper_bound(distances.begin(), distances.end(), d) - distances.begin();
        return 100.0 * static_cast<double>(n) / static_cast<double>(distances.size());
    };
    // What a start spread evenly over the area the knight can reach would give.
    auto uniformWithin = [&](float d) {
        const double w = wall.width(), h = wall.height(), r = radius;
        const double inner = std::max(0.0, w - 2 * d) * std::max(0.0, h - 2 * d);
        return 100.0 * (1 - inner / ((w - 2 * r) * (h - 2 * r)));
    };
    std::printf("%d seeded starts (seeds %llu-%llu), wall %.1f x %.1f, distance of the start from the wall\n",
                starts, static_cast<unsigned long long>(firstSeed),
                static_cast<unsigned long long>(firstSeed + static_cast<std::uint64_t>(starts) - 1),
                wall.width(), wall.height());
    std::printf("| within 1 | within 6 | within 12 | min | 25 %% | median | 75 %% | max |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    std::printf("| %.1f %% | %.1f %% | %.1f %% | %.2f | %.2f | %.2f | %.2f | %.2f |\n", within(1), within(6),
                within(12), distances.front(), quantile(distances, 0.25), quantile(distances, 0.5),
                quantile(distances, 0.75), distances.back());
    std::printf("| %.1f %% | %.1f %% | %.1f %% | (an even spread over the reach) | | | | |\n",
                uniformWithin(1), uniformWithin(6), uniformWithin(12));
    return 0;
}
