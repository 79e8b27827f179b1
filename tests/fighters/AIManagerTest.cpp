/*
 * Checks AIManager's two queries, the nearest other fighter and the nearest boost piece, on small
 * hand-made layouts and then against plain scans on random worlds. Fighters are judged by the
 * positions last reported to the manager, pieces and the asker by where they stand now, which is
 * why several tests move an object without reporting it. The random tests run the manager beside a
 * simple model of the same rules and demand the same pointer from both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/MatchSetup.h"
#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "platform/engine/Scene.h"

using namespace vl;

namespace {

constexpr float DT = 1.0f / 60;

struct Fighter {
    const char* name;
    Vec2 recorded;
    bool active = true;
    float z = 1;
};

// A registry of plain named objects, filled the way the match manager fills it.
class RegistryTest : public ::testing::Test {
protected:
    Scene scene{5};
    AIManager* ai = scene.createObject("AIManager")->addComponent<AIManager>();
    std::vector<GameObject*> objects;

    void SetUp() override { scene.load(); }

    // Position and active flag are set before add, because add records the position. objects and
    // the registry grow together, so an index in one is the index in the other.
    void fill(const std::vector<Fighter>& fighters) {
        for (const Fighter& f : fighters) {
            GameObject* o = scene.createObject(f.name);
            o->setPosition(Vec3{f.recorded, f.z});
            o->setActive(f.active);
            objects.push_back(o);
            ai->add(o);
        }
    }
    int indexOf(const GameObject* o) const {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == o) return static_cast<int>(i);
        return -1;
    }
};

// The starting candidate is entry 0, or entry 1 if entry 0 bears the asker's name, and its active
// flag is not looked at. A later entry must be active, bear another name and be strictly nearer to
// replace it. With A at 9, an inactive B at 1 and C at 5 from the asker, B is passed over and C,
// index 2, is the answer.
TEST_F(RegistryTest, NearestKnightRules) {
    struct Case {
        const char* title;
        std::vector<Fighter> fighters;
        int asker;
        int expected;
    } cases[] = {
        {"asker first: the initial candidate is entry 1 and an equal distance does not replace it",
         {{"A", {0, 0}}, {"B", {3, 0}}, {"C", {0, 3}}, {"D", {-3, 0}}},
         0,
         1},
        {"asker last: the initial candidate is entry 0",
         {{"A", {1, 0}}, {"B", {4, 0}}, {"C", {5, 0}}, {"P", {0, 0}}},
         3,
         0},
        {"asker last: a nearer later entry replaces entry 0",
         {{"A", {9, 0}}, {"B", {4, 0}}, {"C", {2, 0}}, {"P", {0, 0}}},
         3,
         2},
        {"entry 0 inactive and nearest is still returned",
         {{"A", {1, 0}, false}, {"B", {4, 0}}, {"C", {5, 0}}, {"P", {0, 0}}},
         3,
         0},
        {"an inactive entry after the first is skipped however near",
         {{"A", {9, 0}}, {"B", {1, 0}, false}, {"C", {5, 0}}, {"P", {0, 0}}},
         3,
         2},
        {"every other fighter inactive: the inactive initial candidate",
         {{"A", {9, 0}, false}, {"B", {1, 0}, false}, {"C", {5, 0}, false}, {"P", {0, 0}}},
         3,
         0},
        {"equal recorded distances: the lower index wins",
         {{"A", {9, 9}}, {"B", {0, 2}}, {"C", {2, 0}}, {"D", {-2, 0}}, {"P", {0, 0}}},
         4,
         1},
        {"a namesake of the asker is skipped like the asker",
         {{"A", {9, 0}}, {"P", {1, 0}}, {"B", {5, 0}}, {"P", {0, 0}}},
         3,
         2},
        {"depth is ignored", {{"A", {3, 0}}, {"B", {0, 2.9f}, true, 100}, {"P", {0, 0}}}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        objects.clear();
        ai->clear();
        fill(c.fighters);
        GameObject* got = ai->requestCloserKnight(objects[static_cast<size_t>(c.asker)]);
        EXPECT_EQ(indexOf(got), c.expected);
    }
}

TEST_F(RegistryTest, OthersAreJudgedAtTheirRecordedPositionsAndTheAskerLive) {
    fill({{"A", {2, 0}}, {"B", {5, 0}}, {"P", {0, 0}}});
    GameObject* a = objects[0];
    GameObject* b = objects[1];
    GameObject* p = objects[2];

    // A's record still says 2 against B's 5, so A is the answer although it stands at 50.
    a->setPosition(Vec3{50, 0, 0}); // moved, not yet reported
    EXPECT_EQ(ai->requestCloserKnight(p), a);

    ai->updatePosition(a);
    EXPECT_EQ(ai->requestCloserKnight(p), b);

    // From 48, A's record at 50 is 2 away and B's at 5 is 43 away.
    p->setPosition(Vec3{48, 0, 0}); // the asker's own position is read live
    EXPECT_EQ(ai->requestCloserKnight(p), a);
}

TEST_F(RegistryTest, APositionReportReachesEveryEntryWithThatName) {
    fill({{"Twin", {1, 1}}, {"Other", {2, 2}}, {"Twin", {3, 3}}});
    objects[2]->setPosition(Vec3{7, 8, 9});
    // Without a slot the entries are found by name, so entry 0 takes the position of the third
    // object although its own object still stands at (1, 1).
    ai->updatePosition(objects[2]);
    EXPECT_EQ(ai->locations[0], (Vec3{7, 8, 9}));
    EXPECT_EQ(ai->locations[1], (Vec3{2, 2, 1}));
    EXPECT_EQ(ai->locations[2], (Vec3{7, 8, 9}));
}

TEST_F(RegistryTest, ARegistryWithNoOneElseToOfferAnswersNull) {
    GameObject* loner = scene.createObject("Loner");
    EXPECT_EQ(ai->requestCloserKnight(loner), nullptr) << "empty registry";

    fill({{"Me", {0, 0}}});
    // Entry 0 bears the asker's name, so the candidate would be entry 1, which a list of one does
    // not have.
    EXPECT_EQ(ai->requestCloserKnight(objects[0]), nullptr) << "only the asker";
    EXPECT_EQ(ai->requestCloserKnight(loner), objects[0]) << "one other fighter";
}

// The piece query reads the pool's active list, which holds the pieces of listed kinds.
constexpr PieceKind LISTED_PIECES{.poolName = BOOST_PIECE, .tag = BOOST_PIECE, .listed = true};

class PieceQueryTest : public RegistryTest {
protected:
    PoolManager* pm = nullptr;
    GameObject* asker = nullptr;
    // Read by SetUp, which GoogleTest runs after the constructors, so a derived fixture can change
    // it in its constructor.
    int poolSize = 4;

    // Takes the place of the base SetUp rather than calling it: the pool is described first and
    // the scene is loaded once, at the end.
    void SetUp() override {
        GameObject* piece = scene.createObject("Piece");
        piece->setTag("BoostPiece");
        piece->setActive(false);
        pm = scene.createObject("PoolManager")->addComponent<PoolManager>();
        PoolManager::ObjectPool pool;
        pool.prefab = piece;
        pool.maximumInstances = poolSize;
        pool.poolName = "BoostPiece";
        pool.kind = &LISTED_PIECES;
        pm->pools = {pool};
        asker = scene.createObject("Asker");
        scene.load();
    }
    GameObject* spawnAt(Vec2 p) { return pm->Spawn("BoostPiece", Vec3{p, 1}, Quat::identity()); }
};

TEST_F(PieceQueryTest, NothingInPlayAndNoEarlierAnswerGivesNull) {
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), nullptr);
}

TEST_F(PieceQueryTest, NearestByLivePositionWithTheEarlierPieceWinningATie) {
    GameObject* far = spawnAt({10, 0});
    GameObject* tieFirst = spawnAt({0, 3});
    GameObject* tieSecond = spawnAt({3, 0});
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), tieFirst);

    far->setPosition(Vec3{1, 0, 0}); // pieces are read live
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), far);

    asker->setPosition(Vec3{3, 0.5f, 0});
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), tieSecond);
}

TEST_F(PieceQueryTest, WithNothingInPlayTheLastAnswerComesBack) {
    GameObject* only = spawnAt({4, 4});
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), only);
    pm->Despawn(only);
    scene.step(DT);
    // With the active list empty the query has nothing to measure and falls back on its previous
    // answer, so a caller can be handed a piece that is not in play.
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), only) << "remembered, though collected";
    GameObject* next = spawnAt({9, 9});
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), next);
}

// ---- The grid against the plain scans -------------------------------------------

// The rules as a scan over every entry in order, with strict comparisons.
GameObject* scanCloserKnight(const AIManager& ai, const GameObject* asker) {
    const size_t count = std::min(ai.knights.size(), ai.locations.size());
    const std::string& name = asker->name();
    const Vec2 own = asker->position().xy();
    // Entry 0 gives way to entry 1 when it bears the asker's name. The candidate's active flag is
    // not checked, and if there is no such entry the answer is null.
    const size_t first = (count > 0 && ai.knights[0]->name() == name) ? 1 : 0;
    if (first >= count) return nullptr;
    GameObject* nearest = ai.knights[first];
    float best = (ai.locations[first].xy() - own).sqrLength();
    for (size_t i = 1; i < count; ++i) {
        if (ai.knights[i]->name() == name || !ai.knights[i]->activeInHierarchy()) continue;
        const float d = (ai.locations[i].xy() - own).sqrLength();
        if (d < best) {
            nearest = ai.knights[i];
            best = d;
        }
    }
    return nearest;
}

GameObject* scanClosestPiece(const std::vector<GameObject*>& actives, GameObject* previous, Vec2 own) {
    if (actives.empty()) return previous;
    GameObject* nearest = actives[0];
    // Compares distances, not squares as the knight scan does. Two squares that differ by a
    // rounding step can have the same root, and then the earlier piece wins, so the choice of
    // measure can decide the answer.
    float best = Vec2::distance(actives[0]->position().xy(), own);
    for (size_t i = 1; i < actives.size(); ++i) {
        const float d = Vec2::distance(actives[i]->position().xy(), own);
        if (d < best) {
            nearest = actives[i];
            best = d;
        }
    }
    return nearest;
}

// Random worlds whose points sit on a coarse lattice, so that equal distances are
// common, with namesakes, inactive fighters, points far outside the arena and askers
// the registry does not hold.
class RandomWorld {
public:
    explicit RandomWorld(std::uint64_t seed) : rng(seed) {}
    Random rng;
    int spread = 5;
    float unit = 1;

    // One draw in twenty lands up to 5000 out; a quarter of the rest lie anywhere in the spread
    // and the others on multiples of unit. Integer ranges leave out their upper end, hence spread
    // + 1. The units used, 0.25, 0.5 and 1, are exact in binary, so equal lattice distances
    // compare as equal. Braced values are evaluated left to right, so x is drawn before y.
    Vec2 point() {
        if (rng.range(0, 20) == 0) return {rng.range(-5000.0f, 5000.0f), rng.range(-5000.0f, 5000.0f)};
        if (rng.range(0, 4) == 0)
            return {rng.range(-spread * unit, spread * unit), rng.range(-spread * unit, spread * unit)};
        return {unit * float(rng.range(-spread, spread + 1)), unit * float(rng.range(-spread, spread + 1))};
    }
    std::string name(int distinct) { return "F" + std::to_string(rng.range(0, distinct)); }
};

TEST_F(RegistryTest, TheGridAnswersAsTheScanOnRandomWorlds) {
    // With an arena too (the grid is laid over it), and without one.
    MatchSetup setup;
    setup.arena = {-20, 20, -10, 10};
    for (int world = 0; world < 400; ++world) {
        SCOPED_TRACE(world);
        RandomWorld w(static_cast<std::uint64_t>(world) + 1);
        // Even worlds have an arena, odd ones none.
        MatchSetup::current = world % 2 == 0 ? &setup : nullptr;
        w.spread = w.rng.range(1, 40);
        w.unit = w.rng.range(0, 3) == 0 ? 0.25f : 1.0f;
        const int size = w.rng.range(1, 90);
        // One world in three has about three fighters to a name, with at least one name because 1
        // / 3 and 2 / 3 give 0. In the others, four times as many names as fighters make namesakes
        // rarer.
        const int distinct = w.rng.range(0, 3) == 0 ? std::max(1, size / 3) : size * 4;
        objects.clear();
        ai->clear();
        for (int i = 0; i < size; ++i) {
            GameObject* o = scene.createObject(w.name(distinct));
            o->setPosition(Vec3{w.point(), 0});
            o->setActive(w.rng.range(0, 5) != 0);
            objects.push_back(o);
            ai->add(o);
        }
        // Not added to the registry, yet it may share a name with entries: its queries then skip
        // them and its reports move them.
        GameObject* stranger = scene.createObject(w.name(distinct));
        // A report as the scan makes it: every entry bearing the name.
        std::vector<Vec3> shadow = ai->locations;
        auto report = [&](const GameObject* from) {
            for (size_t i = 0; i < shadow.size(); ++i)
                if (ai->knights[i]->name() == from->name()) shadow[i] = from->position();
        };
        for (int step = 0; step < 60; ++step) {
            GameObject* o = objects[static_cast<size_t>(w.rng.range(0, size))];
            switch (w.rng.range(0, 8)) {
            case 0: // a report, with or without its slot
            case 1: {
                o->setPosition(Vec3{w.point(), 0});
                // About half of the reports give no slot; the others give a random index that is
                // often another fighter's. The shadow ignores the slot, so a wrong one must reach
                // the same entries as none.
                int slot = w.rng.range(0, 2) == 0 ? -1 : w.rng.range(0, size);
                ai->updatePosition(o, slot);
                report(o);
                break;
            }
            case 2:
                o->setPosition(Vec3{w.point(), 0}); // moved, not reported
                break;
            case 3:
                // No call tells the manager about the new name, so an answer based on the names at
                // the time of add would fail here.
                o->setName(w.name(distinct));
                break;
            case 4:
                o->setActive(!o->activeSelf());
                break;
            case 5:
                stranger->setPosition(Vec3{w.point(), 0});
                ai->updatePosition(stranger); // reaches the entries of its name, if any
                report(stranger);
                break;
            default:
                break;
            }
            ASSERT_EQ(ai->locations, shadow) << "step " << step;
            for (int q = 0; q < 3; ++q) {
                GameObject* asker =
                    w.rng.range(0, 6) == 0 ? stranger : objects[static_cast<size_t>(w.rng.range(0, size))];
                // About half of the askers move without a report: a registered one keeps its old
                // record while the query must start from the new place.
                if (w.rng.range(0, 2) == 0) asker->setPosition(Vec3{w.point(), 0});
                GameObject* expected = scanCloserKnight(*ai, asker);
                int slot = -1;
                // Asked with a slot variable that starts at -1 and then without one; both forms
                // must match the scan.
                ASSERT_EQ(ai->requestCloserKnight(asker, slot), expected) << "step " << step;
                ASSERT_EQ(ai->requestCloserKnight(asker), expected) << "step " << step;
            }
        }
    }
    MatchSetup::current = nullptr;
}

class PieceGridTest : public PieceQueryTest {
protected:
    // Worlds aim at up to 449 pieces, far more than the base fixture's 4.
    PieceGridTest() { poolSize = 500; }
};

TEST_F(PieceGridTest, TheGridAnswersAsTheScanOnRandomWorlds) {
    MatchSetup setup;
    setup.arena = {-15, 15, -15, 15};
    // Kept across worlds because the manager is too: when a world starts with no pieces, the first
    // query gives the last answer of the world before.
    GameObject* expectedBefore = nullptr;
    for (int world = 0; world < 200; ++world) {
        SCOPED_TRACE(world);
        RandomWorld w(static_cast<std::uint64_t>(world) + 1000);
        MatchSetup::current = world % 2 == 0 ? &setup : nullptr;
        w.spread = w.rng.range(1, 30);
        w.unit = w.rng.range(0, 3) == 0 ? 0.5f : 1.0f;
        // From a handful of pieces to hundreds: the few are scanned, the many searched.
        const size_t target = static_cast<size_t>(w.rng.range(0, 450));
        // A reference to the pool's own list, so the spawns and despawns below change the size
        // that the two loops test.
        const auto& actives = pm->activeList;
        while (actives.size() > target)
            pm->Despawn(actives.back());
        while (actives.size() < target)
            pm->Spawn("BoostPiece", Vec3{w.point(), 1}, Quat::identity());
        for (int step = 0; step < 80; ++step) {
            switch (w.rng.range(0, 6)) {
            case 0:
            case 1:
                pm->Spawn("BoostPiece", Vec3{w.point(), 1}, Quat::identity());
                break;
            case 2:
                if (!actives.empty())
                    pm->Despawn(actives[static_cast<size_t>(w.rng.range(0, int(actives.size())))]);
                break;
            case 3:
                if (!actives.empty())
                    actives[static_cast<size_t>(w.rng.range(0, int(actives.size())))]->setPosition(
                        Vec3{w.point(), 1});
                break;
            default:
                break;
            }
            asker->setPosition(Vec3{w.point(), 0});
            GameObject* expected = scanClosestPiece(actives, expectedBefore, asker->position().xy());
            ASSERT_EQ(ai->requestClosestBoostPiece(asker), expected) << "step " << step;
            expectedBefore = expected;
        }
    }
    MatchSetup::current = nullptr;
}

} // namespace
