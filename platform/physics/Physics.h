#pragma once

// Contract of the physics adapter (Box2D 2.4 underneath). Knights and pieces have
// one dynamic body each with zero gravity; every collider is a trigger (sensor).
//
//  - A collider belongs to the nearest Rigidbody2D up its hierarchy (compound body)
//    and follows its own object's world transform and scale every step.
//  - A trigger contact is reported once, when it begins, after the step, to the
//    components on the collider's own object and on its body's object (once when
//    they are the same object), with the other collider.
//  - Colliders of the same body never report each other. A collider switched off,
//    or on an inactive object, hears nothing; switched on while overlapping it
//    reports a new contact.
//
// One step (PhysicsWorld::beforeUpdate(h)), by the stages of PhysicsWorldImpl::step:
//  - makeWaitingBodies, attachWaiting: bodies and colliders that came into play get
//    their Box2D body and fixture;
//  - moveFitAndPlaceBodies, placeNestedBodies: every body moves its object,
//    v' = (v + h F / m) / (1 + h damping), world position += h v' (z kept; physics
//    never turns an object), from wherever the game last set it; then the body and
//    its colliders take their objects' world transforms (position, rotation, scale);
//  - placeLooseColliders: colliders with no Rigidbody2D take their objects' transforms;
//  - findContacts: Box2D finds the overlaps that began there (no time passes in Box2D);
//  - dispatch: the contacts of colliders in play when the step ended, in Box2D's order,
//    each to the first collider's side (its own object's components, then its body
//    object's), then the other's;
//  - a receiver hears only while switched on and active; the other collider may have
//    been switched off during the delivery (a dying knight still kills with its
//    spear), but not switched on again (a pooled piece handed out anew), else that
//    report is skipped.
//
// Without a PhysicsWorld for the scene the components keep their values and do
// nothing else. A PhysicsWorld must not outlive its scene.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Scene.h"

class b2Body;
class b2World;

namespace vl {

class PhysicsWorld;

// The adapter's Box2D-side state (PhysicsInternal.h); only its own sources see it.
namespace detail {
struct RigidbodyImpl;
struct BoxColliderImpl;
struct PhysicsWorldImpl;
struct PhysicsAccess;
} // namespace detail

class Rigidbody2D : public Behaviour<Rigidbody2D> {
public:
    // Drag: v *= 1 / (1 + h * damping) per step; below zero counts as none.
    [[nodiscard]] float linearDamping() const;
    void setLinearDamping(float damping);
    // Whatever the colliders; <= 0 counts as 1.
    [[nodiscard]] float mass() const;
    void setMass(float mass);

    Rigidbody2D();
    // A copy has the same settings and velocity and a body of its own.
    Rigidbody2D(const Rigidbody2D& other);
    ~Rigidbody2D() override;

    // Kept while the component is switched off; without a world nothing moves.
    [[nodiscard]] Vec2 velocity() const;
    void setVelocity(Vec2 v);
    // A force acting over the next physics step: an impulse of force x step time.
    void addForce(Vec2 force);
    void stop() { setVelocity({0, 0}); }

    // The object's world position (x, y); setting it keeps the object's z.
    [[nodiscard]] Vec2 position() const;
    void setPosition(Vec2 p);

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend struct detail::PhysicsAccess;
    std::unique_ptr<detail::RigidbodyImpl> impl; // never shared between copies
};

class Collider : public Component {
public:
    bool isTrigger = true; // every collider acts as a trigger whatever this says
    // The nearest Rigidbody2D on this object or above it, or null.
    [[nodiscard]] Rigidbody2D* attachedRigidbody() const;
};

class BoxCollider2D : public Behaviour<BoxCollider2D, Collider> {
public:
    // Before the object's world scale.
    [[nodiscard]] Vec2 size() const { return size_; }
    void setSize(Vec2 size);
    // In the object's local space.
    [[nodiscard]] Vec2 offset() const { return offset_; }
    void setOffset(Vec2 offset);

    BoxCollider2D();
    // A copy has the same box and a fixture of its own.
    BoxCollider2D(const BoxCollider2D& other);
    ~BoxCollider2D() override;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend struct detail::PhysicsAccess;
    Vec2 size_{1, 1};
    Vec2 offset_{0, 0};
    std::unique_ptr<detail::BoxColliderImpl> impl; // never shared between copies
};

// The scene system that steps the world before the per-frame steps and then
// dispatches the contacts that began during the step. Registers itself with the
// scene; components already enabled in a loaded scene are picked up.
class PhysicsWorld : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void beforeUpdate(float dt) override;
    // The world of a scene, or null.
    static PhysicsWorld* of(const Scene& scene);

    // Box2D bodies and fixtures made so far. A component switched off and on again
    // keeps what it had: a pool that hands its copies out again makes none.
    [[nodiscard]] std::uint64_t bodiesMade() const;
    [[nodiscard]] std::uint64_t fixturesMade() const;
    // Bodies in play that the step leaves alone for now: at rest, or gliding to a stop
    // where the steps no longer move them. Anything that could move one brings it back.
    [[nodiscard]] std::size_t bodiesLeftAlone() const;

    // Colliders on objects of these two layers (GameObject::layer, 0 to LAYERS - 1)
    // never touch: no contact between them begins. Every pair of layers touches until
    // told otherwise. Takes effect at the next step, for colliders in play and parked.
    static constexpr int LAYERS = 16;
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    [[nodiscard]] bool layersTouch(int a, int b) const;

    // Sees the Box2D world before each step and each body switched off or on, so that
    // the scale benchmark can replay the match's world bare. None in the game.
    struct Box2DWatcher {
        virtual void beforeBox2DStep(const b2World& world) = 0;
        virtual void bodySwitched(const b2Body& body) = 0;

    protected:
        ~Box2DWatcher() = default;
    };
    void watchBox2D(Box2DWatcher* watcher);

private:
    friend struct detail::PhysicsAccess;
    std::unique_ptr<detail::PhysicsWorldImpl> impl;
};

} // namespace vl
