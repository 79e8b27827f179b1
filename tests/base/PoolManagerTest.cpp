/*
 * Checks how the pool manager makes its copies, hands them out and takes them back. Small
 * templates carry a probe that counts enable and disable steps, and the fixtures set the pools
 * before loading the scene, so each test starts with the copies made and switched off. Spawn
 * switches on the first free copy and may place it; Despawn then acts by the object's tag: pieces
 * go back, knights start again, others stay as they are. The last test compares the pool with a
 * plain search over thousands of random switches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/PoolManager.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/render/Render.h"

using namespace vl;

namespace {

constexpr float DT = 1.0f / 60;

// Counts the enable and disable steps of its object and remembers where the object
// stood when it was enabled.
class LifeProbe : public Behaviour<LifeProbe> {
public:
    int enables = 0;
    int disables = 0;
    Vec3 positionAtEnable;
    // Set: the enable step moves the object here, as a knight picks its own spot.
    bool placesItself = false;
    Vec3 ownSpot{5, 6, 0};

    void onEnable() override {
        ++enables;
        // Read before the object moves itself, or the probe would record its own spot instead of
        // the place it was enabled at.
        positionAtEnable = gameObject()->position();
        if (placesItself) gameObject()->setPosition(ownSpot);
    }
    void onDisable() override { ++disables; }
};

// The template is left switched off; what comes into play are the copies made from it.
GameObject* makeTemplate(Scene& s, const char* name, const char* tag, bool placesItself = false) {
    GameObject* t = s.createObject(name);
    t->setTag(tag);
    t->addComponent<Sprite>()->color = Color{0.1f, 0.2f, 0.3f, 1};
    t->addComponent<LifeProbe>()->placesItself = placesItself;
    t->setActive(false);
    return t;
}

// The boost piece's row as far as the pools read it.
constexpr PieceKind PIECES{
    .poolName = BOOST_PIECE, .tag = BOOST_PIECE, .inertTag = NATUREL_PIECE, .listed = true};

// Without a `kind` the pool still hands out copies, but they do not enter the manager's active
// list.
PoolManager::ObjectPool pool(GameObject* prefab, int count, const char* name,
                             const PieceKind* kind = nullptr) {
    PoolManager::ObjectPool p;
    p.prefab = prefab;
    p.maximumInstances = count;
    p.poolName = name;
    p.kind = kind;
    return p;
}

// Pools of pieces, knights and other objects, with no match manager in the scene.
class PoolTest : public ::testing::Test {
protected:
    Scene scene{11};
    GameObject* piece = makeTemplate(scene, "Piece", "BoostPiece");
    GameObject* knight = makeTemplate(scene, "Bot", "Knight", true);
    GameObject* rock = makeTemplate(scene, "Rock", "Untagged");
    PoolManager* pm = nullptr;

    void SetUp() override {
        pm = scene.createObject("PoolManager")->addComponent<PoolManager>();
        // "Empty" and "Extra" share the piece template with "BoostPiece" but have no kind, which
        // separates what depends on the pool from what depends on the template.
        pm->pools = {pool(piece, 3, "BoostPiece", &PIECES), pool(knight, 2, "Knight"), pool(rock, 1, "Rock"),
                     pool(piece, 0, "Empty"), pool(piece, 2, "Extra")};
        scene.load();
    }

    static LifeProbe* probe(GameObject* o) { return o->getComponent<LifeProbe>(); }
};

TEST_F(PoolTest, FillsEachPoolUnderItsHolderAtTheRoot) {
    struct Case {
        const char* pool;
        const char* holder;
        int copies;
    } cases[] = {{"BoostPiece", "[BoostPiece]", 3},
                 {"Knight", "[Knight]", 2},
                 {"Rock", "[Rock]", 1},
                 {"Empty", "[Empty]", 0},
                 {"Extra", "[Extra]", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        PoolManager::ObjectPool* p = pm->GetObjectPool(c.pool);
        ASSERT_NE(p, nullptr);
        GameObject* holder = scene.find(c.holder);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->parent(), nullptr);
        EXPECT_EQ(p->MaximumInstances(), c.copies);
        ASSERT_EQ(p->objects().size(), static_cast<size_t>(c.copies));
        ASSERT_EQ(holder->childCount(), static_cast<size_t>(c.copies));
        for (int i = 0; i < c.copies; ++i) {
            GameObject* copy = p->objects()[static_cast<size_t>(i)];
            EXPECT_EQ(holder->child(static_cast<size_t>(i)), copy) << "creation order";
            EXPECT_FALSE(copy->activeSelf());
            EXPECT_NE(copy, p->prefab);
        }
    }
    // A pool of no copies is still found by name; it just has nothing to give.
    EXPECT_EQ(pm->GetObjectPool("Empty")->GetNextObject(), nullptr);
    EXPECT_EQ(pm->Spawn("Empty"), nullptr);
}

TEST_F(PoolTest, OnlyTheExactNameFindsAPoolAndOnlyBoostPieceFillsTheActiveList) {
    struct Case {
        const char* name;
        bool found;
        bool listed;
    } cases[] = {{"BoostPiece", true, true},    {"boostpiece", false, false}, {"BOOSTPIECE", false, false},
                 {"BoostPiece ", false, false}, {"Extra", true, false},       {"Knight", true, false},
                 {"Nowhere", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one manager, so the list keeps growing and each case is measured against
        // its size just before.
        const size_t before = pm->activeList.size();
        GameObject* got = pm->Spawn(c.name);
        EXPECT_EQ(got != nullptr, c.found);
        EXPECT_EQ(pm->GetObjectPool(c.name) != nullptr, c.found);
        // "Extra" spawns the same tagged piece as "BoostPiece" and is not listed: the pool's kind
        // decides, not the object's tag.
        EXPECT_EQ(pm->activeList.size(), before + (c.listed ? 1 : 0));
        if (c.listed) {
            EXPECT_EQ(pm->activeList.back(), got);
        }
        if (got) {
            EXPECT_TRUE(got->activeInHierarchy());
        }
    }
}

TEST_F(PoolTest, AnExhaustedPoolGivesNothingAndListsNothing) {
    std::vector<GameObject*> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(pm->Spawn("BoostPiece", Vec3{1, 1, 0}, Quat::identity()));
    EXPECT_EQ(pm->GetObjectPool("BoostPiece")->objects(), taken) << "copies handed out in creation order";
    // A vector that regrows moves its data, so the same pointer later means the refused spawns
    // caused no reallocation.
    GameObject* const* listData = pm->activeList.data();

    // Each form of Spawn, plain, placed and random within a box, has to return null on an empty
    // pool and leave the list as it was.
    EXPECT_EQ(pm->Spawn("BoostPiece"), nullptr);
    EXPECT_EQ(pm->Spawn("BoostPiece", Vec3{2, 2, 0}, Quat::identity()), nullptr);
    EXPECT_EQ(pm->Spawn("BoostPiece", Vec3{0, 0, 0}, Vec3{1, 1, 1}, Quat::identity()), nullptr);
    EXPECT_EQ(pm->activeList, taken);
    EXPECT_EQ(pm->activeList.data(), listData) << "the list was sized for the whole pool at creation";
    EXPECT_EQ(pm->GetObjectPool("BoostPiece")->objects().size(), 3u) << "no growth";
}

TEST_F(PoolTest, TheLowestFreeCopyIsReusedAfterADespawn) {
    GameObject* a = pm->Spawn("BoostPiece");
    GameObject* b = pm->Spawn("BoostPiece");
    GameObject* c = pm->Spawn("BoostPiece");
    pm->Despawn(b);
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(pm->Spawn("BoostPiece"), b);
    // c goes back before a, yet a comes out first: the order of creation counts, not the order of
    // return.
    pm->Despawn(c);
    pm->Despawn(a);
    EXPECT_EQ(pm->Spawn("BoostPiece"), a);
    EXPECT_EQ(pm->Spawn("BoostPiece"), c);
    EXPECT_EQ(a->parent(), scene.find("[BoostPiece]")) << "a despawned copy stays under its holder";
}

TEST_F(PoolTest, TheActiveListHoldsEachPieceInPlayOnce) {
    GameObject* a = pm->Spawn("BoostPiece");
    GameObject* b = pm->Spawn("BoostPiece");
    GameObject* c = pm->Spawn("BoostPiece");
    pm->Despawn(b);
    pm->Despawn(b); // a second hand-back finds nothing to remove
    EXPECT_EQ(pm->activeList, (std::vector<GameObject*>{a, c}));

    // A piece re-tagged as a natural piece is handed back the same way.
    c->setTag("NaturelPiece");
    pm->Despawn(c);
    EXPECT_FALSE(c->activeSelf());
    EXPECT_EQ(pm->activeList, (std::vector<GameObject*>{a}));

    // Both b and c are free here; b was created earlier, so it is taken, and it joins the list at
    // the end, behind a.
    EXPECT_EQ(pm->Spawn("BoostPiece"), b);
    EXPECT_EQ(pm->activeList, (std::vector<GameObject*>{a, b}));
}

TEST_F(PoolTest, SpawnEnablesFirstThenPlaces) {
    const Vec3 where{3, -4, 1};
    const Quat turn = Quat::fromDegrees(90);
    GameObject* k = pm->Spawn("Knight", where, turn);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(probe(k)->enables, 1);
    // The probe moves the knight to its own spot during the enable step. Placing before enabling
    // would therefore lose the position asked for, and the probe would have seen `where` instead
    // of the origin.
    EXPECT_EQ(probe(k)->positionAtEnable, (Vec3{0, 0, 0})) << "the enable step ran before the placement";
    EXPECT_EQ(k->position(), where) << "the spawn position replaces the knight's own spot";
    EXPECT_NEAR(k->rotation().degrees(), 90, 1e-4);
}

TEST_F(PoolTest, ARandomSpawnStaysInsideItsBox) {
    const Vec3 lo{-2, 10, 0}, hi{2, 12, 3};
    for (int i = 0; i < 200; ++i) {
        GameObject* p = pm->Spawn("BoostPiece", lo, hi, Quat::identity());
        ASSERT_NE(p, nullptr);
        const Vec3 at = p->position();
        EXPECT_GE(at.x, lo.x);
        EXPECT_LE(at.x, hi.x);
        EXPECT_GE(at.y, lo.y);
        EXPECT_LE(at.y, hi.y);
        EXPECT_GE(at.z, lo.z);
        EXPECT_LE(at.z, hi.z);
        // Handed back each turn, as the pool holds three copies and the fourth spawn would
        // otherwise return null.
        pm->Despawn(p);
    }
    EXPECT_TRUE(pm->activeList.empty());
}

TEST_F(PoolTest, AKnightHandedBackStartsANewLifeAtOnce) {
    GameObject* k = pm->Spawn("Knight", Vec3{1, 2, 1}, Quat::identity());
    pm->Despawn(k);
    EXPECT_TRUE(k->activeSelf());
    // Despawn switches a knight off and on again: one disable, and a second enable after the one
    // from Spawn. That second enable moves it from (1, 2, 1) to its own spot (5, 6, 0).
    EXPECT_EQ(probe(k)->disables, 1);
    EXPECT_EQ(probe(k)->enables, 2);
    EXPECT_EQ(k->position(), probe(k)->ownSpot) << "placed by its own enable step";
    EXPECT_TRUE(pm->activeList.empty());
}

TEST_F(PoolTest, AnObjectWithAnotherTagIsLeftAlone) {
    // The rock's tag is neither a piece's nor a knight's, so Despawn does not even switch it off,
    // although it came from a pool.
    GameObject* r = pm->Spawn("Rock", Vec3{7, 7, 0}, Quat::identity());
    pm->Despawn(r);
    EXPECT_TRUE(r->activeSelf());
    EXPECT_EQ(probe(r)->enables, 1);
    EXPECT_EQ(probe(r)->disables, 0);
    EXPECT_EQ(r->position(), (Vec3{7, 7, 0}));
    pm->Despawn(nullptr); // nothing to hand back
}

TEST_F(PoolTest, ADelayedHandBackWaitsOnTheGameClock) {
    GameObject* p = pm->Spawn("BoostPiece");
    pm->Despawn(p, 0.5f);
    for (int i = 0; i < 29; ++i)
        scene.step(DT); // 0.483 s
    EXPECT_TRUE(p->activeSelf());
    EXPECT_EQ(pm->activeList.size(), 1u);
    // The delay of 0.5 s falls on the 30th step, where rounding could tip it either way; the
    // checks sit at 29 and 31 steps to keep clear of that.
    for (int i = 0; i < 2; ++i)
        scene.step(DT); // 0.517 s
    EXPECT_FALSE(p->activeSelf());
    EXPECT_TRUE(pm->activeList.empty());
}

TEST_F(PoolTest, ASecondManagerRemovesItsWholeObjectAndMakesNoPools) {
    GameObject* other = scene.createObject("SecondPools");
    // Switched off before the manager is added, so its pools can be filled in before its creation
    // step runs.
    other->setActive(false);
    scene.createObject("Child", other);
    other->addComponent<PoolManager>()->pools = {pool(rock, 4, "Dup")};
    other->setActive(true); // its creation step runs here
    scene.step(DT);
    EXPECT_EQ(PoolManager::Instance, pm);
    // The child has to go too: the duplicate takes its whole object with it, not just the
    // component.
    EXPECT_EQ(scene.find("SecondPools"), nullptr);
    EXPECT_EQ(scene.find("Child"), nullptr);
    EXPECT_EQ(scene.find("[Dup]"), nullptr);
}

TEST(PoolLifetime, TheInstanceIsReleasedWithItsScene) {
    {
        Scene scene{3};
        auto* pm = scene.createObject("PoolManager")->addComponent<PoolManager>();
        scene.load();
        EXPECT_EQ(PoolManager::Instance, pm);
    }
    // Instance is static and outlives the scene, so without a reset it would point at a destroyed
    // manager.
    EXPECT_EQ(PoolManager::Instance, nullptr);
}

// The copy handed out is the first one not active in the hierarchy, however the copies
// were switched: by the pool, by hand, or with their holder.
class LargePoolTest : public ::testing::Test {
protected:
    Scene scene{12};
    GameObject* piece = makeTemplate(scene, "Piece", "BoostPiece");
    PoolManager* pm = nullptr;
    void SetUp() override {
        pm = scene.createObject("PoolManager")->addComponent<PoolManager>();
        pm->pools = {pool(piece, 60, "BoostPiece", &PIECES)};
        scene.load();
    }
};

TEST_F(LargePoolTest, TheNextCopyIsTheFirstOffOnRandomSwitching) {
    PoolManager::ObjectPool& p = *pm->GetObjectPool("BoostPiece");
    const std::vector<GameObject*>& copies = p.objects();
    // The plain rule the pool is held to: search in creation order for the first copy not active
    // in the hierarchy, null when there is none.
    auto firstOff = [&]() -> GameObject* {
        for (GameObject* o : copies)
            if (!o->activeInHierarchy()) return o;
        return nullptr;
    };
    // A fixed seed repeats the same switches on each run, so the step number printed on a failure
    // leads back to the same state.
    Random rng(4);
    for (int step = 0; step < 4000; ++step) {
        GameObject* any = copies[static_cast<size_t>(rng.range(0, 60))];
        // Of ten draws three spawn, two hand back, one flips a copy by hand and one may flip the
        // holder; the other three change nothing and only repeat the check below.
        switch (rng.range(0, 10)) {
        case 0:
        case 1:
        case 2: {
            // Looked up before the spawn, which may switch that very copy on and so change the
            // answer.
            GameObject* expected = firstOff();
            ASSERT_EQ(pm->Spawn("BoostPiece"), expected) << step;
            break;
        }
        case 3:
        case 4:
            pm->Despawn(any);
            break;
        case 5:
            any->setActive(!any->activeSelf()); // by hand
            break;
        case 6:
            // Kept rare, about 40 times in 4000 steps. With the holder off no copy is active in
            // the hierarchy, so the first copy is the next one whatever its own switch says, and
            // spawning it does not change that until the holder is on again.
            if (rng.range(0, 10) == 0) p.holder()->setActive(!p.holder()->activeSelf());
            break;
        default:
            break;
        }
        ASSERT_EQ(p.GetNextObject(), firstOff()) << step;
    }
}

} // namespace
