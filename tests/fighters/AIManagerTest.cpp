#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "platform/engine/Scene.h"

using namespace vl;

namespace {

constexpr float kDt = 1.0f / 60;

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

    void fill(const std::vector<Fighter>& fighters) {
        for (const Fighter& f : fighters) {
            GameObject* o = scene.createObject(f.name);
            o->setPosition(Vec3{f.recorded, f.z});
            o->setActive(f.active);
            objects.push_back(o);
            ai->knights.push_back(o);
            ai->locations.push_back(o->position());
        }
    }
    int indexOf(const GameObject* o) const {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == o) return static_cast<int>(i);
        return -1;
    }
};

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
        ai->knights.clear();
        ai->locations.clear();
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

    a->setPosition(Vec3{50, 0, 0}); // moved, not yet reported
    EXPECT_EQ(ai->requestCloserKnight(p), a);

    ai->updatePosition(a);
    EXPECT_EQ(ai->requestCloserKnight(p), b);

    p->setPosition(Vec3{48, 0, 0}); // the asker's own position is read live
    EXPECT_EQ(ai->requestCloserKnight(p), a);
}

TEST_F(RegistryTest, APositionReportReachesEveryEntryWithThatName) {
    fill({{"Twin", {1, 1}}, {"Other", {2, 2}}, {"Twin", {3, 3}}});
    objects[2]->setPosition(Vec3{7, 8, 9});
    ai->updatePosition(objects[2]);
    EXPECT_EQ(ai->locations[0], (Vec3{7, 8, 9}));
    EXPECT_EQ(ai->locations[1], (Vec3{2, 2, 1}));
    EXPECT_EQ(ai->locations[2], (Vec3{7, 8, 9}));
}

TEST_F(RegistryTest, ARegistryWithNoOneElseToOfferAnswersNull) {
    GameObject* loner = scene.createObject("Loner");
    EXPECT_EQ(ai->requestCloserKnight(loner), nullptr) << "empty registry";

    fill({{"Me", {0, 0}}});
    EXPECT_EQ(ai->requestCloserKnight(objects[0]), nullptr) << "only the asker";
    EXPECT_EQ(ai->requestCloserKnight(loner), objects[0]) << "one other fighter";
}

// The piece query reads the pool's active list.
class PieceQueryTest : public RegistryTest {
protected:
    PoolManager* pm = nullptr;
    GameObject* asker = nullptr;

    void SetUp() override {
        GameObject* piece = scene.createObject("Piece");
        piece->setTag("BoostPiece");
        piece->setActive(false);
        pm = scene.createObject("PoolManager")->addComponent<PoolManager>();
        PoolManager::ObjectPool pool;
        pool.prefab = piece;
        pool.maximumInstances = 4;
        pool.poolName = "BoostPiece";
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
    scene.step(kDt);
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), only) << "remembered, though collected";
    GameObject* next = spawnAt({9, 9});
    EXPECT_EQ(ai->requestClosestBoostPiece(asker), next);
}

} // namespace
