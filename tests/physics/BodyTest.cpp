// Bodies: following their objects, forces and drag, mass, copies, and the world's
// lifetime against its scene.

#include <gtest/gtest.h>

#include <memory>

#include "tests/physics/Arena.h"

using namespace vl;
using namespace vl::test;

namespace {

constexpr float DT = Arena::DT;

// Two ways the game puts an object somewhere else: set its position, or take it
// out of play, move it and put it back (object pools).
struct MoveCase {
    const char* name;
    bool viaPool;
};

const MoveCase MOVES[] = {{"teleported while active", false}, {"moved while inactive", true}};

TEST(BodyFollowsObject, MovedObjectsTakeTheirBodyAlong) {
    for (const MoveCase& c : MOVES) {
        SCOPED_TRACE(c.name);
        Arena a;
        GameObject* mover = a.piece("A", {0, 0});
        mover->setLocalPosition({mover->localPosition().x, mover->localPosition().y, 0.25f});
        a.piece("B", {3, 0});
        a.scene.load();
        auto* rb = mover->getComponent<Rigidbody2D>();
        rb->setVelocity({0.6f, 0});
        a.step();
        if (c.viaPool) {
            mover->setActive(false);
            a.step();
        }
        mover->setPosition({3, 0, 0.25f});
        mover->setActive(true);
        a.step();

        EXPECT_EQ(a.count("B<-A"), 1);
        Vec3 p = mover->position();
        // Teleported, it moves on from where it was put; back from the pool it is at rest.
        float expectedX = c.viaPool ? 3.0f : 3 + 0.6f * DT;
        EXPECT_NEAR(p.x, expectedX, 1e-5f);
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.z, 0.25f);
    }
}

// A body on an object below another body's object goes where its parent went in the
// same step, whichever of the two the world lists first.
TEST(BodyFollowsObject, ABodyBelowAMovingBodyIsPlacedWhereItsParentTookIt) {
    for (bool riderFirst : {false, true}) {
        SCOPED_TRACE(riderFirst ? "rider made first" : "carrier made first");
        Arena a;
        GameObject* first = a.scene.createObject(riderFirst ? "Rider" : "Carrier");
        GameObject* second = a.scene.createObject(riderFirst ? "Carrier" : "Rider");
        GameObject* carrier = riderFirst ? second : first;
        GameObject* rider = riderFirst ? first : second;
        auto* carried = carrier->addComponent<Rigidbody2D>();
        rider->addComponent<Rigidbody2D>();
        rider->addComponent<BoxCollider2D>();
        rider->addComponent<Probe>();
        rider->setParent(carrier);
        rider->setLocalPosition({1, 0, 0});
        a.piece("T", {4.2f, 0}); // reached by the rider once the carrier moved by 2.5
        a.scene.load();
        a.step();
        ASSERT_TRUE(a.reports.empty()) << a.reports.front();
        carried->setVelocity({2.5f / DT, 0});
        a.step();
        EXPECT_EQ(a.count("T<-Rider"), 1);
    }
}

TEST(BodyFollowsObject, PhysicsNeverTurnsTheObject) {
    Arena a;
    GameObject* o = a.piece("A", {0, 0});
    o->setLocalRotation(Quat::fromDegrees(30));
    a.scene.load();
    o->getComponent<Rigidbody2D>()->setVelocity({1, 1});
    a.step(10);
    EXPECT_EQ(o->localRotation(), Quat::fromDegrees(30));
    EXPECT_NEAR(o->position().x, 10 * DT, 1e-5f);
}

// One step with a force: v1 = (v0 + F dt / m) / (1 + dt * damping), then x1 = v1 dt.
struct ForceCase {
    float mass;
    float damping;
    Vec2 v0;
    Vec2 force;
    Vec2 v1;
};

const ForceCase FORCES[] = {
    {1, 0, {0, 0}, {60, 0}, {1, 0}},
    {2, 0, {1, 0}, {0, 120}, {1, 1}},
    {1, 3, {2, 0}, {0, 0}, {2 / (1 + 3 * DT), 0}},
    {0.5f, 1, {0, 0}, {30, 0}, {1 / (1 + DT), 0}},
};

TEST(BodyMotion, ForceActsOverOneStepAndDragDividesByOnePlusHD) {
    for (const ForceCase& c : FORCES) {
        SCOPED_TRACE(testing::Message() << "mass " << c.mass << " damping " << c.damping);
        Arena a;
        GameObject* o = a.piece("A", {0, 0});
        auto* rb = o->getComponent<Rigidbody2D>();
        rb->setMass(c.mass);
        rb->setLinearDamping(c.damping);
        a.scene.load();
        rb->setVelocity(c.v0);
        rb->addForce(c.force);
        a.step();
        EXPECT_NEAR(rb->velocity().x, c.v1.x, 1e-5f);
        EXPECT_NEAR(rb->velocity().y, c.v1.y, 1e-5f);
        EXPECT_NEAR(o->position().x, c.v1.x * DT, 1e-6f);
        EXPECT_NEAR(o->position().y, c.v1.y * DT, 1e-6f);

        a.step(); // the force is spent; only the drag acts
        EXPECT_NEAR(rb->velocity().x, c.v1.x / (1 + DT * c.damping), 1e-5f);
        EXPECT_NEAR(rb->velocity().y, c.v1.y / (1 + DT * c.damping), 1e-5f);
    }
}

// A body gliding to a stop where the steps no longer move it (far out, a slow glide is
// less than half a float step of its place) is left alone by the step. Its velocity must
// still be slowed by every step, in order and whatever their lengths, and be read, set,
// pushed or woken as if each step had visited it, bit for bit; a step longer than a
// glide is left alone for moves it again. The model is the step's own sums.
TEST(BodyMotion, AGlidingBodyLeftAloneSlowsAsIfEveryStepVisitedIt) {
    struct Model {
        Vec2 v, x, f;
        float damping;
        void step(float h) {
            v = (v + f * h) * (1.0f / (1.0f + h * damping));
            f = {0, 0};
            x = {x.x + h * v.x, x.y + h * v.y};
        }
    };
    struct Case {
        const char* name;
        int glideSteps;
        void (*change)(GameObject&, Rigidbody2D&, Model&);
        float nextStep; // the length of the step after the change
    } const cases[] = {
        {"only read", 24, [](GameObject&, Rigidbody2D& rb, Model& m) { EXPECT_EQ(rb.velocity().x, m.v.x); },
         DT},
        {"pushed", 24,
         [](GameObject&, Rigidbody2D& rb, Model& m) {
             rb.addForce({30, 0});
             m.f = {30, 0};
         },
         DT},
        {"given a velocity", 24,
         [](GameObject&, Rigidbody2D& rb, Model& m) {
             rb.setVelocity({0.5f, -0.25f});
             m.v = {0.5f, -0.25f};
         },
         DT},
        {"slowed harder", 24,
         [](GameObject&, Rigidbody2D& rb, Model& m) {
             rb.setLinearDamping(10);
             m.damping = 10;
         },
         DT},
        {"put elsewhere", 24,
         [](GameObject& o, Rigidbody2D&, Model& m) {
             o.setPosition({1, 2, 0});
             m.x = {1, 2};
         },
         DT},
        {"a step of a whole second", 24, [](GameObject&, Rigidbody2D&, Model&) {}, 1.0f},
        {"past the room of the log of steps", 16500, [](GameObject&, Rigidbody2D&, Model&) {}, DT},
    };
    const float lengths[] = {DT, 2 * DT, 0.1f, 1.0f / 144};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        GameObject* o = a.piece("R", {4096, -4096});
        auto* rb = o->getComponent<Rigidbody2D>();
        const bool longGlide = c.glideSteps > 1000; // slowed gently, so that it still glides at its end
        Model m{{0.0009f, -0.0006f}, {4096, -4096}, {0, 0}, longGlide ? 0.01f : 0.5f};
        rb->setLinearDamping(m.damping);
        a.scene.load();
        rb->setVelocity(m.v);
        for (int i = 0; i < c.glideSteps; ++i) {
            const float h = longGlide ? lengths[3] : lengths[i % 4];
            a.scene.step(h);
            m.step(h);
        }
        ASSERT_EQ(m.x.x, 4096.0f) << "the glide is too slow to move it";
        EXPECT_EQ(a.physics.bodiesLeftAlone(), 1u) << "left alone while gliding";
        c.change(*o, *rb, m);
        for (int i = 0; i < 6; ++i) {
            const float h = i == 0 ? c.nextStep : DT;
            a.scene.step(h);
            m.step(h);
            SCOPED_TRACE(testing::Message() << "step " << i << " after the change");
            EXPECT_EQ(rb->velocity().x, m.v.x);
            EXPECT_EQ(rb->velocity().y, m.v.y);
            EXPECT_EQ(o->position().x, m.x.x);
            EXPECT_EQ(o->position().y, m.x.y);
        }
    }
}

// A body left gliding early in a step may be woken later in the same step (here a moving
// body whose child rests wakes every resting body): it was slowed by that step already
// and must not be slowed again. The glider moves in the first step and stops in float in
// the second (a heavy drag), and glides from the third, the step the carrier sets off in.
TEST(BodyMotion, AGlidingBodyWokenInTheStepThatLeftItAloneIsSlowedOnce) {
    Arena a;
    GameObject* g = a.piece("G", {4096, -4096});
    GameObject* carrier = a.piece("Carrier", {0, 0});
    GameObject* arm = a.scene.createObject("Carrier.arm", carrier); // keeps the carrier in the step
    arm->addComponent<BoxCollider2D>();
    GameObject* rider = a.piece("Rider", {0, 5});
    rider->setParent(carrier);
    auto* glider = g->getComponent<Rigidbody2D>();
    const float damping = 840;
    glider->setLinearDamping(damping);
    a.scene.load();
    glider->setVelocity({0.5f, 0});
    a.step(2);
    ASSERT_EQ(a.physics.bodiesLeftAlone(), 1u) << "the rider rests below the carrier";
    carrier->getComponent<Rigidbody2D>()->setVelocity({6, 0});
    a.step();
    EXPECT_EQ(rider->position().x, 6 * DT) << "the rider went with the carrier";
    float v = 0.5f;
    for (int i = 0; i < 3; ++i)
        v *= 1.0f / (1.0f + DT * damping);
    EXPECT_EQ(glider->velocity().x, v);
}

// Box2D gives a body its mass from fixture densities and resets it whenever a
// fixture goes: the body must keep Rigidbody2D::mass through all of these.
struct MassCase {
    const char* name;
    void (*afterLoad)(Knight& k);
};

const MassCase MASSES[] = {
    {"two sensors", [](Knight&) {}},
    {"hit box switched off", [](Knight& k) { k.hitBox->setEnabled(false); }},
    {"spear object switched off", [](Knight& k) { k.spear->setActive(false); }},
    {"every sensor switched off",
     [](Knight& k) {
         k.hitBox->setEnabled(false);
         k.spearBox->setEnabled(false);
     }},
    {"sensor added later",
     [](Knight& k) {
         k.root->addComponent<BoxCollider2D>()->setSize({0.001f, 0});
     }},
};

TEST(BodyMotion, AForceMovesABodyWhateverItsSensors) {
    for (const MassCase& c : MASSES) {
        SCOPED_TRACE(c.name);
        Arena a;
        Knight k = a.knight("A", {0, 0});
        k.body->setMass(2);
        a.scene.load();
        a.step();
        c.afterLoad(k);
        a.step();
        k.body->addForce({120, 0});
        a.step();
        EXPECT_NEAR(k.body->velocity().x, 1, 1e-5f);
        EXPECT_GT(k.root->position().x, 0);
    }
}

TEST(BodyMotion, VelocitySetBeforeTheBodyExistsIsGivenToIt) {
    Arena a;
    GameObject* o = a.piece("A", {0, 0});
    o->setActive(false);
    a.scene.load();
    auto* rb = o->getComponent<Rigidbody2D>();
    rb->setVelocity({0, 2});
    EXPECT_EQ(rb->velocity(), Vec2(0, 2));
    o->setActive(true);
    a.step();
    EXPECT_NEAR(o->position().y, 2 * DT, 1e-6f);
}

TEST(BodyCopies, ACopyHasItsOwnBodyAndFixtures) {
    Arena a;
    GameObject* original = a.piece("A", {0, 0});
    a.piece("T", {10, 0});
    a.scene.load();
    auto* rb = original->getComponent<Rigidbody2D>();
    rb->setVelocity({1, 0});
    a.step();

    GameObject* copy = a.scene.instantiate(*original);
    copy->setName("A2");
    copy->setPosition({10, 0, 0});
    a.step();
    EXPECT_EQ(a.count("T<-A2"), 1);
    EXPECT_EQ(a.count("T<-A"), 0);
    EXPECT_NEAR(original->position().x, 2 * DT, 1e-5f);
    EXPECT_NEAR(copy->getComponent<Rigidbody2D>()->velocity().x, 1, 1e-5f) << "velocity is copied";

    a.scene.destroy(copy);
    a.step();
    original->setPosition({10, 0, 0});
    a.step();
    EXPECT_EQ(a.count("T<-A"), 1) << "the original's body outlives its copy's";
}

// --- the world against its scene ---------------------------------------------

TEST(PhysicsLifetime, WithoutAWorldComponentsKeepTheirValuesAndDoNothing) {
    Scene scene;
    GameObject* o = scene.createObject("A");
    auto* rb = o->addComponent<Rigidbody2D>();
    o->addComponent<BoxCollider2D>();
    scene.load();
    rb->setVelocity({1, 2});
    rb->addForce({100, 0});
    scene.step(DT);
    EXPECT_EQ(rb->velocity(), Vec2(1, 2));
    EXPECT_EQ(o->position(), Vec3(0, 0, 0));
    EXPECT_EQ(PhysicsWorld::of(scene), nullptr);
}

TEST(PhysicsLifetime, AWorldMadeAfterLoadTakesOverEnabledComponents) {
    std::vector<std::string> reports;
    gReports = &reports;
    {
        Scene scene;
        for (const char* name : {"A", "B"}) {
            GameObject* o = scene.createObject(name);
            o->setLocalPosition({name[0] == 'A' ? 0.0f : 0.5f, 0, 0});
            o->addComponent<Rigidbody2D>();
            o->addComponent<BoxCollider2D>();
            o->addComponent<Probe>();
        }
        scene.load();
        scene.step(DT);
        auto world = std::make_unique<PhysicsWorld>(scene);
        EXPECT_EQ(PhysicsWorld::of(scene), world.get());
        scene.step(DT);
        EXPECT_EQ(reports.size(), 2u);
        world.reset();
        EXPECT_EQ(PhysicsWorld::of(scene), nullptr);
    }
    gReports = nullptr;
}

TEST(PhysicsLifetime, AWorldGoneBeforeItsSceneLeavesTheComponentsSafe) {
    Scene scene;
    auto world = std::make_unique<PhysicsWorld>(scene);
    GameObject* o = scene.createObject("A");
    auto* rb = o->addComponent<Rigidbody2D>();
    o->addComponent<BoxCollider2D>();
    GameObject* child = scene.createObject("A.child", o);
    child->addComponent<BoxCollider2D>();
    scene.load();
    rb->setVelocity({3, 0});
    scene.step(DT);
    world.reset();
    EXPECT_EQ(rb->velocity(), Vec2(3, 0));
    child->setActive(false);
    o->setActive(false);
    o->setActive(true);
    scene.step(DT);
    scene.destroy(o);
    scene.step(DT);
}

TEST(ColliderAttachment, AColliderEnabledBeforeItsRigidbodyJoinsThatBody) {
    Arena a;
    GameObject* o = a.scene.createObject("O");
    o->addComponent<BoxCollider2D>();
    o->addComponent<Probe>();
    auto* rb = o->addComponent<Rigidbody2D>();
    GameObject* tip = a.scene.createObject("O.tip", o);
    tip->setLocalPosition({0.5f, 0, 0});
    tip->addComponent<BoxCollider2D>();
    tip->addComponent<Probe>();
    a.piece("P", {-0.8f, 0});
    a.scene.load();
    rb->setVelocity({-6, 0});
    a.step();

    EXPECT_EQ(a.count("O<-O.tip") + a.count("O.tip<-O"), 0) << "one body";
    EXPECT_EQ(a.count("O<-P"), 1);
    EXPECT_EQ(a.count("P<-O"), 1);
    // The tip moves with the body: 0.1 a step to the left, it reaches P by the fifth step.
    a.step(5);
    EXPECT_EQ(a.count("P<-O.tip"), 1);
}

TEST(ColliderAttachment, AColliderWithoutRigidbodyFollowsItsObjectAlone) {
    Arena a;
    GameObject* post = a.scene.createObject("S");
    auto* box = post->addComponent<BoxCollider2D>();
    post->addComponent<Probe>();
    a.piece("P", {0.5f, 0});
    a.scene.load();
    a.step();
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    EXPECT_EQ(a.count("S<-P"), 1);
    EXPECT_EQ(a.count("P<-S"), 1);

    post->setPosition({5, 0, 0});
    a.step();
    post->setPosition({0, 0, 0});
    a.step(3);
    EXPECT_EQ(a.count("S<-P"), 2);
    EXPECT_EQ(post->position(), Vec3(0, 0, 0));
}

} // namespace

// A pooled piece handed out again and again keeps its one body and fixture, and each
// new life hears of what it touches as a new thing in play would.
TEST(BodyCopies, APieceHandedOutAgainKeepsItsBodyAndFixtureAndTouchesAfresh) {
    Arena a;
    GameObject* p = a.piece("P", {0, 0});
    a.piece("Q", {0.5f, 0});
    a.scene.load();
    a.step();
    ASSERT_EQ(a.count("P<-Q"), 1);
    const auto bodies = a.physics.bodiesMade();
    const auto fixtures = a.physics.fixturesMade();
    for (int life = 0; life < 20; ++life) {
        SCOPED_TRACE(life);
        // Out of play, then back far off: nothing to hear of.
        p->setActive(false);
        a.step();
        p->setPosition({10, 0, 0});
        p->setActive(true);
        a.step();
        EXPECT_EQ(a.count("P<-Q"), 1 + 2 * life);
        // Off and straight back on Q inside one frame: touching again, once.
        p->setActive(false);
        p->setPosition({0.4f, 0.2f, 0});
        p->setActive(true);
        a.step();
        p->setActive(false);
        p->setActive(true);
        a.step();
        EXPECT_EQ(a.count("P<-Q"), 3 + 2 * life);
        EXPECT_EQ(a.count("Q<-P"), 3 + 2 * life);
        p->setPosition({10, 0, 0});
        a.step();
    }
    EXPECT_EQ(a.physics.bodiesMade(), bodies);
    EXPECT_EQ(a.physics.fixturesMade(), fixtures);
}

// What a switched-off copy keeps goes with whichever goes first: its world, its
// object, its collider, or the body above it (the collider then joins the new one).
TEST(PhysicsLifetime, WhatASwitchedOffCopyKeepsGoesWithWhicheverGoesFirst) {
    enum class Gone { World, Object, Collider, Reparented };
    for (Gone gone : {Gone::World, Gone::Object, Gone::Collider, Gone::Reparented}) {
        SCOPED_TRACE(static_cast<int>(gone));
        std::vector<std::string> reports;
        gReports = &reports;
        Scene scene;
        auto world = std::make_unique<PhysicsWorld>(scene);
        auto piece = [&](const char* name, float x) {
            GameObject* o = scene.createObject(name);
            o->setLocalPosition({x, 0, 0});
            o->addComponent<BoxCollider2D>();
            o->addComponent<Rigidbody2D>();
            o->addComponent<Probe>();
            return o;
        };
        GameObject* p = piece("P", 0);
        GameObject* holder = piece("H", 30);
        piece("Q", 30.5f);
        scene.load();
        scene.step(DT);
        p->setActive(false);
        scene.step(DT);
        switch (gone) {
        case Gone::World:
            world.reset();
            break;
        case Gone::Object:
            scene.destroy(p);
            break;
        case Gone::Collider:
            p->removeComponent(p->getComponent<BoxCollider2D>());
            break;
        case Gone::Reparented:
            p->removeComponent(p->getComponent<Rigidbody2D>());
            scene.step(DT);
            p->setParent(holder);
            p->setLocalPosition({0, 0, 0});
            break;
        }
        scene.step(DT);
        if (gone != Gone::Object) {
            p->setActive(true);
            scene.step(DT);
            scene.step(DT);
        }
        const long heard = std::count(reports.begin(), reports.end(), std::string("P<-Q"));
        EXPECT_EQ(heard, gone == Gone::Reparented ? 1 : 0);
        world.reset();
        gReports = nullptr;
    }
}
