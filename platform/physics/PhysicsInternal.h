#pragma once

// Box2D side of the physics adapter; included by the adapter's sources only.

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "platform/physics/Physics.h"

namespace vl {

struct Rigidbody2D::Impl {
    Rigidbody2D* owner = nullptr;
    PhysicsWorld::Impl* world = nullptr; // set while registered with a world
    b2Body* body = nullptr;              // carries the fixtures; never moved by Box2D
    std::uint32_t slot = 0;              // index in the world's body list
    Vec2 velocity{0, 0};
    Vec2 force{0, 0};                            // summed until the next step
    bool reshaped = false;                       // a fixture's box changed this step
    std::vector<BoxCollider2D::Impl*> colliders; // fixtures on this body
};

struct BoxCollider2D::Impl {
    BoxCollider2D* owner = nullptr;
    PhysicsWorld::Impl* world = nullptr;
    std::uint32_t slot = 0;            // index in the world's collider list
    Rigidbody2D::Impl* body = nullptr; // the Rigidbody2D body the fixture is on
    b2Body* ownBody = nullptr;         // a body of its own, when no Rigidbody2D is above it
    b2Fixture* fixture = nullptr;      // null while waiting for its body
    std::uint32_t serial = 0;          // changes with every new fixture
    // The box last given to the fixture's shape, in body space.
    float hx = -1, hy = -1, angle = 0;
    b2Vec2 center{0, 0};
};

struct PhysicsWorld::Impl final : b2ContactListener {
    explicit Impl(Scene& scene);
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void addBody(Rigidbody2D::Impl& rb);
    void removeBody(Rigidbody2D::Impl& rb);
    void addCollider(BoxCollider2D::Impl& c);
    void removeCollider(BoxCollider2D::Impl& c);
    // Called when a collider's Impl goes away: queued contacts stop naming it.
    void forget(const BoxCollider2D::Impl& c);
    void adopt(Scene& scene);
    void detachAll();

    void step(float dt);

    void BeginContact(b2Contact* contact) override;

    struct Contact {
        BoxCollider2D::Impl* a;
        BoxCollider2D::Impl* b;
        std::uint32_t serialA;
        std::uint32_t serialB;
    };

    Scene& scene;
    b2World world;
    std::vector<Rigidbody2D::Impl*> bodies;
    std::vector<BoxCollider2D::Impl*> colliders;
    std::vector<Contact> contacts; // begun during the step, delivered after it
    bool rescan = false;           // bodies came or went: waiting colliders may attach

private:
    void makeBody(Rigidbody2D::Impl& rb);
    bool attach(BoxCollider2D::Impl& c);
    void detach(BoxCollider2D::Impl& c);
    void attachWaiting();
    void fitShape(BoxCollider2D::Impl& c);
    void dispatch();
    void deliver(BoxCollider2D::Impl* to, std::uint32_t toSerial, BoxCollider2D::Impl* other,
                 std::uint32_t otherSerial);
    bool notify(GameObject* object, BoxCollider2D::Impl* to, std::uint32_t toSerial,
                BoxCollider2D::Impl* other, std::uint32_t otherSerial);
};

// The component's Impl, made on first use.
Rigidbody2D::Impl& implOf(Rigidbody2D& rb);
BoxCollider2D::Impl& implOf(BoxCollider2D& c);

} // namespace vl
