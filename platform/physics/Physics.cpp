#include "platform/engine/GameObject.h"
#include "platform/physics/PhysicsInternal.h"

namespace vl {

using detail::BoxColliderImpl;
using detail::implOf;
using detail::PhysicsWorldImpl;
using detail::RigidbodyImpl;

namespace {

PhysicsWorldImpl* worldFor(const Component& c) {
    Scene* s = c.scene();
    PhysicsWorld* w = s ? PhysicsWorld::of(*s) : nullptr;
    return w ? &detail::PhysicsAccess::implOf(*w) : nullptr;
}

} // namespace

RigidbodyImpl& detail::PhysicsAccess::implOf(Rigidbody2D& rb) {
    if (!rb.impl) {
        rb.impl = std::make_unique<RigidbodyImpl>();
        rb.impl->owner = &rb;
        // Room for a knight's hit box and spear and then some, taken when a pool
        // copy is made: a copy first used late in a match then allocates nothing.
        rb.impl->colliders.reserve(4);
    }
    return *rb.impl;
}

BoxColliderImpl& detail::PhysicsAccess::implOf(BoxCollider2D& c) {
    if (!c.impl) {
        c.impl = std::make_unique<BoxColliderImpl>();
        c.impl->owner = &c;
    }
    return *c.impl;
}

// ---------------------------------------------------------------- Rigidbody2D

Rigidbody2D::Rigidbody2D() = default;

Rigidbody2D::Rigidbody2D(const Rigidbody2D& other) : Behaviour<Rigidbody2D>(other) {
    // Copies are made when pools fill at start-up: their state is made then, not
    // on their first use during a match.
    RigidbodyImpl& state = implOf(*this);
    state.velocity = other.velocity();
    state.mass = other.mass();
    state.damping = other.linearDamping();
}

Rigidbody2D::~Rigidbody2D() {
    if (impl) PhysicsWorldImpl::drop(*impl);
}

// Kept in the state, beside the velocity, which the step reads for every body.
float Rigidbody2D::linearDamping() const { return impl ? impl->damping : 0.0f; }
// Each setter first wakes a body the step left alone, which brings a gliding one's
// velocity up to date under the values it glided with.
void Rigidbody2D::setLinearDamping(float damping) {
    PhysicsWorldImpl::wake(implOf(*this));
    impl->damping = damping;
}
float Rigidbody2D::mass() const { return impl ? impl->mass : 1.0f; }
void Rigidbody2D::setMass(float mass) {
    PhysicsWorldImpl::wake(implOf(*this));
    impl->mass = mass;
}

Vec2 Rigidbody2D::velocity() const {
    if (!impl) return {0, 0};
    PhysicsWorldImpl::catchUp(*impl);
    return impl->velocity;
}

void Rigidbody2D::setVelocity(Vec2 v) {
    PhysicsWorldImpl::wake(implOf(*this));
    impl->velocity = v;
}

void Rigidbody2D::addForce(Vec2 force) {
    PhysicsWorldImpl::wake(implOf(*this));
    impl->force += force;
}

Vec2 Rigidbody2D::position() const { return gameObject() ? gameObject()->position().xy() : Vec2{0, 0}; }

void Rigidbody2D::setPosition(Vec2 p) {
    if (GameObject* o = gameObject()) o->setPosition({p.x, p.y, o->position().z});
}

void Rigidbody2D::onEnable() {
    if (PhysicsWorldImpl* w = worldFor(*this)) w->addBody(implOf(*this));
}

// A pooled object comes back at rest: nothing it did in its last life carries over.
void Rigidbody2D::onDisable() {
    if (!impl) return;
    if (impl->world) impl->world->removeBody(*impl);
    impl->velocity = {0, 0};
    impl->force = {0, 0};
}

void Rigidbody2D::onDestroy() { onDisable(); }

// ------------------------------------------------------------------- Collider

Rigidbody2D* Collider::attachedRigidbody() const {
    GameObject* o = gameObject();
    return o ? o->getComponentInParent<Rigidbody2D>() : nullptr;
}

// -------------------------------------------------------------- BoxCollider2D

BoxCollider2D::BoxCollider2D() = default;

BoxCollider2D::BoxCollider2D(const BoxCollider2D& other)
    : Behaviour<BoxCollider2D, Collider>(other), size_(other.size_), offset_(other.offset_) {
    implOf(*this);
}

// The step keeps a box until something it was worked out from changes: these are the
// only ways to change the collider's own part of it.
void BoxCollider2D::setSize(Vec2 size) {
    size_ = size;
    if (impl) {
        impl->inputs.forget();
        if (impl->body) PhysicsWorldImpl::wake(*impl->body);
    }
}

void BoxCollider2D::setOffset(Vec2 offset) {
    offset_ = offset;
    if (impl) {
        impl->inputs.forget();
        if (impl->body) PhysicsWorldImpl::wake(*impl->body);
    }
}

BoxCollider2D::~BoxCollider2D() {
    if (impl) PhysicsWorldImpl::drop(*impl);
}

void BoxCollider2D::onEnable() {
    if (PhysicsWorldImpl* w = worldFor(*this)) w->addCollider(implOf(*this));
}

void BoxCollider2D::onDisable() {
    if (impl && impl->world) impl->world->removeCollider(*impl);
}

void BoxCollider2D::onDestroy() { onDisable(); }

} // namespace vl
