// Trigger reports: who hears about a contact, how often, and what switching
// colliders off and on (also from inside a report) does to them.

#include <gtest/gtest.h>

#include <string>

#include "tests/physics/Arena.h"

using namespace vl;
using namespace vl::test;

namespace {

TEST(TriggerReports, OnceToTheColliderObjectAndItsBodyObjectAndToTheOtherSide) {
    Arena a;
    Knight k = a.knight("A", {0, 0}); // spear spans x 1..2
    a.piece("P", {2.4f, 0});          // spans x 1.9..2.9: only the spear reaches it
    a.scene.load();
    k.body->setVelocity({0, 0.3f});
    for (int i = 0; i < 5; ++i) {
        // The lance moves a little every frame.
        k.spear->setLocalPosition(
            {k.spear->localPosition().x + 0.002f, k.spear->localPosition().y, k.spear->localPosition().z});
        a.step();
    }
    EXPECT_EQ(a.count("A.spear<-P"), 1);
    EXPECT_EQ(a.count("A<-P"), 1);
    EXPECT_EQ(a.count("P<-A.spear"), 1);
    EXPECT_EQ(a.reports.size(), 3u) << "the arm between spear and body hears nothing";
    EXPECT_LT(a.indexOf("A.spear<-P"), a.indexOf("A<-P")) << "own object first, then the body's";
}

TEST(TriggerReports, AgainAfterTheOverlapEndedAndBeganAgain) {
    Arena a;
    a.piece("A", {0, 0});
    GameObject* b = a.piece("B", {0.8f, 0});
    a.scene.load();
    a.step(3);
    b->setPosition({5, 0, 0});
    a.step(2);
    EXPECT_EQ(a.reports.size(), 2u);
    b->setPosition({0.8f, 0, 0});
    a.step();
    EXPECT_EQ(a.count("A<-B"), 2);
    EXPECT_EQ(a.count("B<-A"), 2);
}

TEST(TriggerReports, NoneBetweenCollidersOfOneBody) {
    Arena a;
    Knight k = a.knight("A", {0, 0});
    k.arm->setLocalPosition({-0.5f, 0, 0}); // the spear now lies across the hit box
    GameObject* extra = a.scene.createObject("A.extra", k.root);
    extra->addComponent<BoxCollider2D>();
    extra->addComponent<Probe>();
    a.scene.load();
    a.step(3);
    EXPECT_TRUE(a.reports.empty()) << a.reports.front();
}

// Ways to switch off the collider "A.box" (on a child of body "A") and on again.
struct SwitchCase {
    const char* name;
    void (*set)(GameObject* root, bool on);
};

const SwitchCase SWITCHES[] = {
    {"collider component",
     [](GameObject* root, bool on) { root->child(0)->getComponent<BoxCollider2D>()->setEnabled(on); }},
    {"collider object", [](GameObject* root, bool on) { root->child(0)->setActive(on); }},
    {"body object", [](GameObject* root, bool on) { root->setActive(on); }},
    {"rigidbody component",
     [](GameObject* root, bool on) { root->getComponent<Rigidbody2D>()->setEnabled(on); }},
};

TEST(TriggerReports, SwitchedOffNothingAndSwitchedOnWhileOverlappingOnceMore) {
    for (const SwitchCase& c : SWITCHES) {
        SCOPED_TRACE(c.name);
        Arena a;
        GameObject* root = a.scene.createObject("A");
        root->addComponent<Rigidbody2D>();
        root->addComponent<Probe>();
        GameObject* box = a.scene.createObject("A.box", root);
        box->addComponent<BoxCollider2D>();
        box->addComponent<Probe>();
        a.piece("B", {0.5f, 0});
        a.scene.load();

        c.set(root, false);
        a.step(3);
        EXPECT_TRUE(a.reports.empty());

        c.set(root, true);
        a.step(3);
        EXPECT_EQ(a.count("A.box<-B"), 1);
        EXPECT_EQ(a.count("A<-B"), 1);
        EXPECT_EQ(a.count("B<-A.box"), 1);

        c.set(root, false);
        a.step();
        c.set(root, true);
        a.step();
        EXPECT_EQ(a.count("A.box<-B"), 2);
        EXPECT_EQ(a.count("B<-A.box"), 2);
        EXPECT_EQ(a.reports.size(), 6u);
    }
}

// A spear child's box follows its object's world transform: position, rotation and
// the scale of the objects above it.
struct ReachCase {
    const char* name;
    float spearScale;
    float rootDegrees;
    Vec2 armScale;
    Vec2 target; // centre of a 1 x 1 piece
    bool hits;
};

const ReachCase REACHES[] = {
    {"short spear", 1.0f, 0, {1, 1}, {3, 0}, false},   // 1..2 against 2.5..3.5
    {"long spear", 2.0f, 0, {1, 1}, {3, 0}, true},     // 1..3
    {"a hair short", 1.49f, 0, {1, 1}, {3, 0}, false}, // within Box2D's polygon skin
    {"a hair long", 1.51f, 0, {1, 1}, {3, 0}, true},
    {"turned up reaches above", 2.0f, 90, {1, 1}, {0, 3}, true},
    {"turned up misses ahead", 2.0f, 90, {1, 1}, {3, 0}, false},
    {"turned back reaches behind", 2.0f, 180, {1, 1}, {-3, 0}, true},
    {"stretched arm", 1.0f, 0, {2, 1}, {3, 0}, true}, // 1.5..3.5
    {"full width grazes above", 1.0f, 0, {1, 1}, {1.5f, 0.58f}, true},
    {"thinned arm passes under", 1.0f, 0, {1, 0.1f}, {1.5f, 0.58f}, false},
};

TEST(TriggerReports, ChildColliderFollowsItsObjectsWorldTransform) {
    for (const ReachCase& c : REACHES) {
        SCOPED_TRACE(c.name);
        Arena a;
        Knight k = a.knight("A", {0, 0});
        GameObject* target = a.piece("T", {50, 50});
        a.scene.load();
        a.step(); // the fixtures exist before anything changes

        k.spear->setLocalScale({c.spearScale, k.spear->localScale().y, k.spear->localScale().z});
        k.arm->setLocalScale({c.armScale.x, c.armScale.y, 1});
        k.root->setLocalRotation(Quat::fromDegrees(c.rootDegrees));
        target->setPosition({c.target.x, c.target.y, 0});
        a.step();
        EXPECT_EQ(a.count("T<-A.spear"), c.hits ? 1 : 0);
        EXPECT_EQ(a.count("T<-A"), 0) << "the hit box stays at the root";
    }
}

// A box is kept from step to step until something it is worked out from changes: every
// way of changing one must reach the fixture. The target lies where only the changed
// spear reaches it.
TEST(TriggerReports, ASpearBoxFollowsEveryKindOfChange) {
    struct Case {
        const char* name;
        void (*change)(Arena&, Knight&);
        Vec2 target;
    } const cases[] = {
        {"spear slides forward",
         [](Arena&, Knight& k) {
             k.spear->setLocalPosition({2, 0, 0});
         },
         {3.6f, 0}},
        {"arm turns",
         [](Arena&, Knight& k) { k.arm->setLocalRotation(Quat::fromDegrees(90)); },
         {0.5f, 1.8f}},
        {"arm grows",
         [](Arena&, Knight& k) {
             k.arm->setLocalScale({3, 1, 1});
         },
         {4.6f, 0}},
        {"box grows",
         [](Arena&, Knight& k) {
             k.spearBox->setSize({4, 0.2f});
         },
         {3.6f, 0}},
        {"box moves",
         [](Arena&, Knight& k) {
             k.spearBox->setOffset({2.5f, 0});
         },
         {3.6f, 0}},
        {"spear put in world",
         [](Arena&, Knight& k) {
             k.spear->setPosition({3, 0, 0});
         },
         {3.6f, 0}},
        {"spear moves to another parent",
         [](Arena& a, Knight& k) {
             GameObject* far = a.scene.createObject("A.far", k.root);
             far->setLocalPosition({3, 0, 0});
             k.spear->setParent(far);
         },
         {3.6f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        Knight k = a.knight("A", {0, 0});
        a.piece("T", c.target);
        a.scene.load();
        a.step(2);
        ASSERT_TRUE(a.reports.empty()) << a.reports.front();
        c.change(a, k);
        a.step();
        EXPECT_EQ(a.count("T<-A.spear"), 1);
        EXPECT_EQ(a.count("T<-A"), 0) << "the hit box stays at the root";
    }
}

// A body at rest is left alone by the step until something could move it or change
// its boxes: each such change must bring it back. R lies at rest (some steps, so that it
// is left alone) where only the changed R reaches T.
TEST(TriggerReports, ABodyLeftAtRestWakesAtEveryKindOfChange) {
    struct Case {
        const char* name;
        Vec2 at;   // R's place; T lies at (3, 0)
        int layer; // R's layer, ignored against T's when not 0
        int steps; // steps the change is given to reach T
        const char* heard;
        void (*change)(Arena&, GameObject&);
    } const cases[] = {
        {"put elsewhere",
         {0, 0},
         0,
         1,
         "T<-R",
         [](Arena&, GameObject& r) {
             r.setPosition({2.5f, 0, 0});
         }},
        {"scaled",
         {0, 0},
         0,
         1,
         "T<-R",
         [](Arena&, GameObject& r) {
             r.setLocalScale({5, 1, 1});
         }},
        {"box grows",
         {0, 0},
         0,
         1,
         "T<-R",
         [](Arena&, GameObject& r) {
             r.getComponent<BoxCollider2D>()->setSize({5, 1});
         }},
        {"box moves",
         {0, 0},
         0,
         1,
         "T<-R",
         [](Arena&, GameObject& r) {
             r.getComponent<BoxCollider2D>()->setOffset({2.5f, 0});
         }},
        {"given a velocity",
         {0, 0},
         0,
         5,
         "T<-R",
         [](Arena&, GameObject& r) {
             r.getComponent<Rigidbody2D>()->setVelocity({60, 0});
         }},
        {"pushed",
         {0, 0},
         0,
         5,
         "T<-R",
         [](Arena&, GameObject& r) {
             r.getComponent<Rigidbody2D>()->addForce({3600, 0});
         }},
        {"given a box on a child",
         {0, 0},
         0,
         1,
         "T<-R.arm",
         [](Arena& a, GameObject& r) {
             GameObject* arm = a.scene.createObject("R.arm", &r);
             arm->setLocalPosition({2.5f, 0, 0});
             arm->addComponent<BoxCollider2D>();
         }},
        {"moved to a layer that touches",
         {2.5f, 0},
         3,
         1,
         "T<-R",
         [](Arena&, GameObject& r) { r.setLayer(0); }},
        {"its layer let touch again",
         {2.5f, 0},
         3,
         1,
         "T<-R",
         [](Arena& a, GameObject&) { a.physics.ignoreLayerCollision(3, 0, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        GameObject* r = a.piece("R", c.at);
        a.piece("T", {3, 0});
        if (c.layer) {
            r->setLayer(c.layer);
            a.physics.ignoreLayerCollision(c.layer, 0);
        }
        a.scene.load();
        a.step(3);
        ASSERT_TRUE(a.reports.empty()) << a.reports.front();
        c.change(a, *r);
        a.step(c.steps);
        EXPECT_EQ(a.count(c.heard), 1);
    }
}

// Resting pieces below a holder that never moves (as a pool's are) are left alone too;
// a move of the holder brings them all back, each where the holder took it.
TEST(TriggerReports, BodiesLeftAtRestBelowAHolderFollowItWhenItMoves) {
    Arena a;
    GameObject* holder = a.scene.createObject("Holder");
    GameObject* r1 = a.piece("R1", {0, 0});
    GameObject* r2 = a.piece("R2", {0, 5});
    r1->setParent(holder);
    r2->setParent(holder);
    a.piece("T", {3, 0});
    a.piece("U", {3, 5});
    a.scene.load();
    a.step(3);
    ASSERT_TRUE(a.reports.empty()) << a.reports.front();
    holder->setPosition({2.5f, 0, 0});
    a.step();
    EXPECT_EQ(a.count("T<-R1"), 1);
    EXPECT_EQ(a.count("U<-R2"), 1);
}

// A collider back in play while its body stays switched off keeps its fixture on the
// parked body; when that body goes for good, the collider gets a body of its own and
// is heard again.
TEST(TriggerReports, AColliderWhoseParkedBodyGoesGetsABodyOfItsOwn) {
    Arena a;
    GameObject* h = a.piece("H", {0, 0});
    a.piece("T", {0.5f, 0});
    a.scene.load();
    a.step();
    ASSERT_EQ(a.count("T<-H"), 1);
    Rigidbody2D* rb = h->getComponent<Rigidbody2D>();
    h->setActive(false);
    rb->setEnabled(false);
    h->setActive(true);
    a.step();
    h->removeComponent(rb);
    a.step(2);
    EXPECT_EQ(a.count("T<-H"), 2) << "heard again with a body of its own";
}

// Colliders on a pair of layers told to ignore each other never touch; any other pair
// does. A change counts from the next step, for colliders in play and switched off.
TEST(TriggerLayers, IgnoredPairsNeverTouchAndOthersDo) {
    Arena a;
    GameObject* p1 = a.piece("P1", {0, 0});
    GameObject* p2 = a.piece("P2", {0.5f, 0});
    GameObject* k = a.piece("K", {0.25f, 0.5f});
    p1->setLayer(3);
    p2->setLayer(3);
    k->setLayer(4);
    a.physics.ignoreLayerCollision(3, 3);
    a.scene.load();
    a.step(2);
    EXPECT_EQ(a.count("P1<-P2") + a.count("P2<-P1"), 0);
    EXPECT_EQ(a.count("P1<-K"), 1);
    EXPECT_EQ(a.count("P2<-K"), 1);
    EXPECT_FALSE(a.physics.layersTouch(3, 3));
    EXPECT_TRUE(a.physics.layersTouch(3, 4));
}

TEST(TriggerLayers, AChangeEndsOrBeginsContactsAtTheNextStep) {
    Arena a;
    GameObject* p1 = a.piece("P1", {0, 0});
    GameObject* p2 = a.piece("P2", {0.5f, 0});
    p1->setLayer(1);
    p2->setLayer(1);
    a.scene.load();
    a.step();
    ASSERT_EQ(a.count("P1<-P2"), 1);

    a.physics.ignoreLayerCollision(1, 1); // the contact ends...
    a.step(2);
    a.physics.ignoreLayerCollision(1, 1, false); // ...and begins anew
    a.step();
    EXPECT_EQ(a.count("P1<-P2"), 2);

    a.physics.ignoreLayerCollision(1, 2);
    p2->setLayer(2); // an object moved to an ignored layer
    a.step(2);
    p2->setLayer(1);
    a.step();
    EXPECT_EQ(a.count("P1<-P2"), 3);

    p2->setActive(false); // parked with its fixture while the pair is ignored
    a.physics.ignoreLayerCollision(1, 1);
    a.step();
    p2->setActive(true);
    a.step(2);
    EXPECT_EQ(a.count("P1<-P2"), 3);
    EXPECT_EQ(a.count("P2<-P1"), 3);
}

// Boxes meet where their sides are, corner to corner too: whatever lengths the
// adapter hands Box2D, its skin must round a box's corners by no more than it did at
// one Box2D length per unit (0.01), or corners that overlap are missed.
TEST(TriggerReports, BoxesMeetCornerToCornerWhereTheyOverlap) {
    struct Case {
        float overlap; // of the two 1 x 1 pieces' corners, on each axis
        bool touches;
    } const cases[] = {{0.2f, true}, {0.01f, true}, {-0.004f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlap);
        Arena a;
        a.piece("A", {10, 10});
        a.piece("B", {11 - c.overlap, 11 - c.overlap});
        a.scene.load();
        a.step();
        EXPECT_EQ(a.count("A<-B"), c.touches ? 1 : 0);
    }
}

// Switches its own object's box off at the first report, and on again at once when
// told to (a pool handing the same object out again).
class SwitchOffWhenHit : public Behaviour<SwitchOffWhenHit> {
public:
    bool backOn = false;
    bool done = false;
    void onTriggerEnter(Collider& /*other*/) override {
        if (done) return;
        done = true;
        auto* box = gameObject()->getComponent<BoxCollider2D>();
        box->setEnabled(false);
        if (gReports) gReports->push_back("off");
        if (backOn) box->setEnabled(true);
    }
};

TEST(TriggerDispatch, AColliderSwitchedOffByAReportHearsNoMoreButWhatItTouchedStillCounts) {
    struct Case {
        const char* name;
        bool backOn;
    };
    const Case cases[] = {{"switched off", false}, {"switched off and on again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        GameObject* x = a.piece("X", {0, 0}); // its Probe hears the first report...
        x->addComponent<SwitchOffWhenHit>()->backOn = c.backOn;
        x->addComponent<Probe>(); // ...this one comes after the switch and hears nothing
        a.piece("Y", {0.6f, 0});  // Y and Z each touch X only
        a.piece("Z", {-0.6f, 0});
        a.scene.load();
        a.step();

        const long off = a.indexOf("off");
        ASSERT_GE(off, 0);
        EXPECT_EQ(a.count("X<-Y") + a.count("X<-Z"), 1) << "X hears nothing after the switch";
        if (!c.backOn) {
            // X was in play when the step ended: both of its contacts reach the others.
            EXPECT_EQ(a.count("Y<-X"), 1);
            EXPECT_EQ(a.count("Z<-X"), 1);
        } else {
            // Back on, it is a new collider: the old one's contacts are not its own.
            for (size_t i = size_t(off) + 1; i < a.reports.size(); ++i)
                EXPECT_EQ(a.reports[i].find('X'), std::string::npos) << a.reports[i];
        }
        const size_t afterFirstStep = a.reports.size();
        const long yHeard = a.count("Y<-X"), zHeard = a.count("Z<-X");
        a.step(2);
        if (!c.backOn) {
            EXPECT_EQ(a.reports.size(), afterFirstStep) << "switched off, it reports nothing more";
        } else {
            EXPECT_EQ(a.count("Y<-X"), yHeard + 1) << "the new collider begins its own contacts";
            EXPECT_EQ(a.count("Z<-X"), zHeard + 1);
        }
    }
}

// Despawns whatever touches it and spawns a copy in its place, like a pool would.
class Despawner : public Behaviour<Despawner> {
public:
    int kills = 0;
    void onTriggerEnter(Collider& other) override {
        GameObject* victim = other.gameObject();
        victim->setActive(false);
        GameObject* copy = scene()->instantiate(*victim);
        copy->setActive(true);
        ++kills;
    }
};

TEST(TriggerDispatch, HandlersMayDespawnAndSpawnDuringDispatch) {
    Arena a;
    GameObject* k = a.scene.createObject("K");
    k->addComponent<Rigidbody2D>();
    k->addComponent<BoxCollider2D>();
    auto* despawner = k->addComponent<Despawner>();
    GameObject* victims[] = {a.piece("V1", {0.5f, 0}), a.piece("V2", {-0.5f, 0}), a.piece("V3", {0, 0.5f})};
    a.scene.load();

    a.step();
    EXPECT_EQ(despawner->kills, 3);
    for (GameObject* v : victims)
        EXPECT_FALSE(v->activeSelf()) << v->name();
    // The copies are fresh colliders on the same spots: they begin at the next step.
    a.step();
    EXPECT_EQ(despawner->kills, 6);
}

// A knight that dies, switching its hit box off, when an enemy spear touches it.
class Victim : public Behaviour<Victim> {
public:
    BoxCollider2D* hitBox = nullptr;
    int deaths = 0;
    void onTriggerEnter(Collider& other) override {
        if (!other.gameObject()->compareTag("Spear")) return;
        if (other.attachedRigidbody() == gameObject()->getComponent<Rigidbody2D>()) return;
        ++deaths;
        hitBox->setEnabled(false);
    }
};

TEST(TriggerDispatch, TwoKnightsKillingEachOtherInOneStepBothHearOfIt) {
    Arena a;
    Knight k1 = a.knight("A", {0, 0});
    Knight k2 = a.knight("B", {3, 0}, 180);
    Victim* victims[2];
    for (int i = 0; i < 2; ++i) {
        Knight& k = i == 0 ? k1 : k2;
        // The spears pass each other.
        k.arm->setLocalPosition({k.arm->localPosition().x, 0.3f, k.arm->localPosition().z});
        k.spear->setLocalScale({0.5f, k.spear->localScale().y, k.spear->localScale().z});
        victims[i] = k.root->addComponent<Victim>();
        victims[i]->hitBox = k.hitBox;
    }
    a.scene.load();
    a.step();
    ASSERT_TRUE(a.reports.empty());

    // Each spear now reaches 0.2 into the other hit box.
    k1.spear->setLocalScale({1.7f, k1.spear->localScale().y, k1.spear->localScale().z});
    k2.spear->setLocalScale({1.7f, k2.spear->localScale().y, k2.spear->localScale().z});
    a.step();
    EXPECT_EQ(victims[0]->deaths, 1);
    EXPECT_EQ(victims[1]->deaths, 1);
    EXPECT_EQ(a.count("A.spear<-B.spear") + a.count("B.spear<-A.spear"), 0);
}

} // namespace
