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
//    or on an inactive object, reports nothing; switched on while overlapping it
//    reports a new contact.

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Scene.h"

namespace vl {

class PhysicsWorld;

class Rigidbody2D : public Behaviour<Rigidbody2D> {
public:
    float linearDamping = 0;  // drag: v *= 1 / (1 + h * damping) per step
    float mass = 1;

    [[nodiscard]] Vec2 velocity() const;
    void setVelocity(Vec2 v);
    // A force acting over one physics step: an impulse of force x step time.
    void addForce(Vec2 force);
    void stop() { setVelocity({0, 0}); }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // Adapter internals.
    struct Impl;
    std::shared_ptr<Impl> impl;
};

class Collider : public Component {
public:
    bool isTrigger = true;
    [[nodiscard]] Rigidbody2D* attachedRigidbody() const;
};

class BoxCollider2D : public Behaviour<BoxCollider2D, Collider> {
public:
    Vec2 size{1, 1};   // before the object's world scale
    Vec2 offset{0, 0}; // in the object's local space

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    struct Impl;
    std::shared_ptr<Impl> impl;
};

// The scene system that steps the world before the per-frame steps and then
// dispatches the contacts that began during the step.
class PhysicsWorld : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    void beforeUpdate(float dt) override;
    static PhysicsWorld* of(const Scene& scene);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace vl
