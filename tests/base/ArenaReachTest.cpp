// No safe place: the whole scene headless, the player's knight parked in each corner of
// the area it can reach and in the open, on the same seeds; and pieces thrown by deaths
// against the walls and in the corners all land where the player can collect them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/Game.h"
#include "app/MatchStats.h"
#include "base/ArenaWall.h"
#include "base/PieceFence.h"
#include "base/PoolManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "tests/support/GameLaunch.h"

using namespace vl;

namespace {

std::unique_ptr<Game> launch(std::uint64_t seed) { return test::launchGame(seed); }

// Holds the player's knight on one spot after the wall has had its say, as a player
// who leaves the stick pressed into a corner (or circles on one spot) would.
class Park : public Behaviour<Park> {
public:
    GameObject* knight = nullptr;
    Vec2 spot;
    void lateUpdate() override {
        if (knight->activeInHierarchy()) knight->setPosition({spot.x, spot.y, 0});
    }
};

// Seconds until the parked knight is speared, or `limit` when it never is.
float secondsToDeath(std::uint64_t seed, Vec2 spot, float limit) {
    auto game = launch(seed);
    if (!game) return limit;
    game->refs.gameManager->startGame();
    auto* park = game->scene->createObject("Park")->addComponent<Park>();
    park->knight = game->refs.player->gameObject();
    park->spot = spot;
    const int frames = static_cast<int>(limit * 60);
    for (int i = 0; i < frames; ++i) {
        game->step(1.0f / 60);
        if (game->refs.player->isDead) return static_cast<float>(i) / 60;
    }
    return limit;
}

// Where the player's knight can go: inside the wall the scene built, by the wall's margin.
const ArenaWall* wallOf(const Game& g) {
    for (const auto& o : g.scene->objects())
        if (auto* w = o->getComponent<ArenaWall>()) return w;
    return nullptr;
}

} // namespace

TEST(ArenaReach, AKnightParkedInACornerDiesAsOftenAsOneInTheOpen) {
    auto probe = launch(1);
    ASSERT_TRUE(probe);
    const ArenaWall* wall = wallOf(*probe);
    ASSERT_TRUE(wall);
    const float m = wall->radius;
    const Arena r = wall->arena;
    probe.reset();

    struct Case {
        const char* where;
        Vec2 spot;
    };
    const Case cases[] = {
        {"the open", r.centre()},
        {"top left", {r.minX + m, r.maxY - m}},
        {"top right", {r.maxX - m, r.maxY - m}},
        {"bottom left", {r.minX + m, r.minY + m}},
        {"bottom right", {r.maxX - m, r.minY + m}},
    };
    constexpr float LIMIT = 60; // a corner used to keep a knight 119 s and more
    constexpr int SEEDS = 6;
    int openDeaths = -1;
    for (const Case& c : cases) {
        int deaths = 0;
        for (std::uint64_t seed = 1; seed <= SEEDS; ++seed) {
            const float t = secondsToDeath(seed, c.spot, LIMIT);
            deaths += t < LIMIT;
        }
        if (openDeaths < 0) {
            openDeaths = deaths;
            EXPECT_GE(openDeaths, SEEDS - 1) << "in the open a parked knight is soon speared";
            continue;
        }
        EXPECT_GE(deaths, openDeaths - 1) << "parked in " << c.where << ": " << deaths << " of " << SEEDS
                                          << " speared within " << LIMIT << " s, in the open " << openDeaths;
    }
}

TEST(ArenaReach, EveryStartLiesWhereTheWallLetsTheKnightStandAndFewAgainstIt) {
    constexpr int STARTS = 200;
    int againstTheWall = 0;
    for (std::uint64_t seed = 1; seed <= STARTS; ++seed) {
        auto game = launch(seed);
        ASSERT_TRUE(game);
        const ArenaWall* wall = wallOf(*game);
        ASSERT_TRUE(wall);
        for (int f = 0; f < 30; ++f)
            game->step(1.0f / 60);
        game->refs.gameManager->startGame();
        Knight* player = game->refs.player;
        const Vec2 start = player->position2D();
        EXPECT_TRUE(wall->arena.contains(start, wall->radius))
            << "seed " << seed << ": start at (" << start.x << ", " << start.y << ") beyond the wall";
        game->step(1.0f / 60);
        EXPECT_EQ(player->position2D(), start) << "seed " << seed << ": the wall moved the start";
        const Arena& r = wall->arena;
        againstTheWall +=
            std::min({start.x - r.minX, r.maxX - start.x, start.y - r.minY, r.maxY - start.y}) < 1;
    }
    // An even spread over the reach puts about 2 % within 1 unit of the wall; starts
    // drawn in the band beyond it put a quarter there.
    EXPECT_LT(againstTheWall, STARTS / 14)
        << againstTheWall << " of " << STARTS << " starts against the wall";
}

TEST(ArenaReach, PiecesOfDeathsAgainstTheWallsAndInTheCornersStayWithinReach) {
    auto game = launch(4);
    ASSERT_TRUE(game);
    const ArenaWall* wall = wallOf(*game);
    ASSERT_TRUE(wall);
    const Arena r = wall->arena;
    const float m = wall->radius;
    GameManager* gm = game->refs.gameManager;
    // Victims on the wall, in the corners and out in the bots' edge zone beyond the wall;
    // the killer stands inside, so every fan is thrown outwards, as far as it goes.
    const Vec2 victims[] = {{r.maxX, 0},
                            {r.minX, 10},
                            {5, r.maxY},
                            {-5, r.minY},
                            {r.maxX, r.maxY},
                            {r.minX, r.minY},
                            {r.maxX + 4, r.minY - 3},
                            {r.minX - 5, r.maxY + 5},
                            {r.maxX + 5, 20}};
    int thrown = 0;
    for (int round = 0; round < 8; ++round) {
        for (const Vec2& v : victims) {
            // A bot alive and well, moved to the victim's spot and killed from 6 units inside.
            GameObject* bot = nullptr;
            for (GameObject* k : gm->knights)
                if (k->activeInHierarchy() && !k->getComponent<Knight>()->isDead) bot = k;
            ASSERT_TRUE(bot);
            Knight* victim = bot->getComponent<Knight>();
            victim->spearSize = 4.0f + static_cast<float>(round); // a long spear throws a wide fan
            bot->setPosition({v.x, v.y, 0});
            const Vec2 inward = (r.centre() - v).normalized() * 6.0f;
            thrown += victim->divideIntoPieces({v.x + inward.x, v.y + inward.y, 0}).pieces;
            victim->die();
        }
        // The fans fly and settle through real physics steps; every frame they stay in reach.
        for (int f = 0; f < 120; ++f) {
            game->step(1.0f / 60);
            for (const auto& o : game->scene->objects()) {
                if (!o->compareTag("BoostPiece") || !o->activeInHierarchy()) continue;
                const Vec2 p = o->position().xy();
                ASSERT_TRUE(r.contains(p, m - 1e-3f))
                    << "piece at (" << p.x << ", " << p.y << ") beyond the player's reach, frame " << f;
            }
        }
    }
    EXPECT_GT(thrown, 300) << "the pool gave the fans their pieces";
}

// A piece found inside is not looked at again while it and everything above it keep
// their transforms and the fence stays as it was; whatever changes one of them, at any
// depth, is seen at the next frame, and a copy handed out looks for itself.
TEST(PieceFence, APieceLeftInsideIsFencedAgainOnceAnythingItStandsOnChanges) {
    // The piece below its holder, below the holder's own holder, below a root.
    struct Chain {
        GameObject& piece;
        GameObject& holder;
        GameObject& top;
        GameObject& root;
    };
    struct Case {
        const char* what;
        void (*change)(Chain& c, PieceFence& fence);
    };
    const Case cases[] = {
        {"moved out by a setter",
         [](Chain& c, PieceFence&) {
             c.piece.setPosition({30, 0, 0});
         }},
        {"its holder moved",
         [](Chain& c, PieceFence&) {
             c.holder.setLocalPosition({0, -25, 0});
         }},
        {"its holder turned",
         [](Chain& c, PieceFence&) {
             c.piece.setLocalPosition({9, 0, 0});
             c.holder.setLocalRotation(Quat::fromDegrees(90));
             c.holder.setLocalPosition({0, 5, 0});
         }},
        {"the holder's holder moved",
         [](Chain& c, PieceFence&) {
             c.top.setLocalPosition({-40, 0, 0});
         }},
        {"the root grown",
         [](Chain& c, PieceFence&) {
             c.root.setLocalScale({6, 6, 1});
         }},
        {"the root turned",
         [](Chain& c, PieceFence&) {
             c.piece.setLocalPosition({9, 0, 0});
             c.root.setLocalRotation(Quat::fromDegrees(90));
             c.root.setLocalPosition({0, 5, 0});
         }},
        {"handed to a holder far off",
         [](Chain& c, PieceFence&) {
             GameObject* far = c.piece.scene()->createObject("far");
             far->setLocalPosition({50, 50, 0});
             c.piece.setParent(far);
         }},
        {"the fence drawn in",
         [](Chain&, PieceFence& f) {
             f.reach = {-1, 1, -1, 1};
         }},
        {"the margin widened", [](Chain&, PieceFence& f) { f.margin = 9.8f; }},
    };
    for (const Case& c : cases) {
        Scene scene;
        GameObject* root = scene.createObject("root");
        GameObject* top = scene.createObject("top", root);
        GameObject* holder = scene.createObject("holder", top);
        GameObject* piece = scene.createObject("piece", holder);
        piece->setLocalPosition({3, 2, 0});
        auto* fence = piece->addComponent<PieceFence>();
        fence->reach = {-10, 10, -10, 10};
        scene.load();
        scene.step(1.0f / 60);
        scene.step(1.0f / 60); // found inside, and left alone
        ASSERT_EQ(piece->position().xy(), (Vec2{3, 2})) << c.what;
        Chain chain{*piece, *holder, *top, *root};
        c.change(chain, *fence);
        scene.step(1.0f / 60);
        const Vec2 p = piece->position().xy();
        EXPECT_TRUE(fence->reach.contains(p, fence->margin - 1e-4f))
            << c.what << ": the piece at (" << p.x << ", " << p.y << ")";
    }

    // A copy of a piece that was found inside, put somewhere else without a setter (a
    // pool hands out copies of its template, placed as they come).
    Scene scene;
    GameObject* piece = scene.createObject("piece");
    piece->setLocalPosition({3, 2, 0});
    auto* fence = piece->addComponent<PieceFence>();
    fence->reach = {-10, 10, -10, 10};
    scene.load();
    scene.step(1.0f / 60);
    piece->setActive(false);
    GameObject* copy = scene.instantiate(*piece);
    copy->setLocalPosition({40, 40, 0});
    copy->setActive(true);
    scene.step(1.0f / 60);
    EXPECT_TRUE(fence->reach.contains(copy->position().xy(), fence->margin - 1e-4f));
}
