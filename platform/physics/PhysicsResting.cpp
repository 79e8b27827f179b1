// Resting and gliding bodies: the bodies a step leaves alone.
//
// Invariant: a body on the resting list is one a step would leave exactly as it is:
// - no force; no velocity, or one too small to move it at any step up to LONGEST_GLIDE_STEP;
// - placed where its object is, every box as worked out;
// - whatever could break that wakes it first;
// - a gliding body's velocity, whenever read, is what the steps it missed made it.

#include <cstring>

#include "platform/engine/GameObject.h"
#include "platform/physics/PhysicsInternal.h"

namespace vl::detail {

// The step goes in the log gliding bodies catch up from. They are left alone only for
// steps no longer than the one they were judged by: before a longer one, they come back.
void PhysicsWorldImpl::logStepForGliders(float h) {
    if (h > LONGEST_GLIDE_STEP) {
        for (size_t i = 0; i < resting.size();) {
            if (resting[i]->gliding())
                wake(*resting[i]); // the last one takes its place
            else
                ++i;
        }
    }
    if (steps.size() == steps.capacity()) restartStepLog();
    steps.push_back(h);
}

// Settling is safe only if every change that could wake the body reaches it: its colliders
// in play on its own object, and its object and parents free to listen.
bool PhysicsWorldImpl::maySettle(const RigidbodyImpl& rb) const {
    if (rb.object->changeListener()) return false;
    size_t newParents = 0;
    for (const GameObject* p = rb.object->parent(); p; p = p->parent()) {
        if (p->changeListener() && p->changeListener() != &parentWaker) return false;
        if (!p->changeListener()) ++newParents;
    }
    // The list of listened parents never grows in a step (its room is taken beforehand).
    if (listenedParents.size() + newParents > listenedParents.capacity()) return false;
    for (const BoxColliderImpl* c : rb.colliders) {
        if (c->world != this || c->object != rb.object) return false;
    }
    return true;
}

// Still in effect: a step of twice the longest glide leaves the object's bits as they are.
// Drag only shrinks the velocity, so no later step moves it; catchUp replays the slowing.
bool PhysicsWorldImpl::glides(const RigidbodyImpl& rb) {
    if (rb.force.x != 0 || rb.force.y != 0) return false;
    const GameObject& o = *rb.object;
    const Vec3 p = o.position();
    const float h = 2 * LONGEST_GLIDE_STEP;
    const Vec3 next{p.x + h * rb.velocity.x, p.y + h * rb.velocity.y, p.z};
    const Vec3 local = o.localPositionFor(p);
    return std::memcmp(&next, &p, sizeof p) == 0 &&
           std::memcmp(&local, &o.localPosition(), sizeof local) == 0;
}

// Fits and places the body, then rests it if it is still or glides in place and nothing
// else can move it. Says whether it did.
bool PhysicsWorldImpl::fitPlaceOrSettle(RigidbodyImpl& rb) {
    if (!fitAndPlace(rb)) return false;
    const bool still = atRest(rb);
    if ((!still && !glides(rb)) || !maySettle(rb)) return false;
    settle(rb, !still);
    return true;
}

void PhysicsWorldImpl::settle(RigidbodyImpl& rb, bool gliding) {
    unlist(bodies, rb);
    enlist(resting, rb);
    rb.asleep = true;
    // This step has slowed it already.
    rb.glideFrom = gliding ? static_cast<std::uint32_t>(steps.size()) : RigidbodyImpl::NOT_GLIDING;
    rb.object->setChangeListener(&rb.waker);
    for (GameObject* p = rb.object->parent(); p && !p->changeListener(); p = p->parent()) {
        p->setChangeListener(&parentWaker);
        listenedParents.push_back(p);
    }
}

void PhysicsWorldImpl::catchUp(RigidbodyImpl& rb) {
    if (!rb.gliding()) return;
    const PhysicsWorldImpl& w = *rb.world;
    // Inside the pass that integrates, the step under way is not one it missed: woken
    // there, it joins the bodies still to be integrated.
    const size_t end = w.steps.size() - (w.integrating ? 1 : 0);
    if (end <= rb.glideFrom) return; // left alone in this very pass: it missed nothing
    for (size_t i = rb.glideFrom; i < end; ++i)
        integrateVelocity(rb, w.steps[i]);
    rb.glideFrom = static_cast<std::uint32_t>(end);
}

// The log is full: every gliding body catches up, and the log begins again.
void PhysicsWorldImpl::restartStepLog() {
    for (RigidbodyImpl* rb : resting) {
        if (!rb->gliding()) continue;
        catchUp(*rb);
        rb->glideFrom = 0;
    }
    steps.clear();
}

void PhysicsWorldImpl::wake(RigidbodyImpl& rb) {
    if (!rb.asleep) return;
    catchUp(rb);
    rb.glideFrom = RigidbodyImpl::NOT_GLIDING;
    PhysicsWorldImpl& w = *rb.world;
    unlist(w.resting, rb);
    enlist(w.bodies, rb);
    rb.asleep = false;
    rb.object->setChangeListener(nullptr);
}

void PhysicsWorldImpl::wakeAll() {
    while (!resting.empty())
        wake(*resting.back());
    for (GameObject* p : listenedParents)
        if (p->changeListener() == &parentWaker) p->setChangeListener(nullptr);
    listenedParents.clear();
}

void RigidbodyImpl::Waker::objectChanged(GameObject&) { PhysicsWorldImpl::wake(rb); }

void PhysicsWorldImpl::ParentWaker::objectChanged(GameObject&) { w.wakeAll(); }

} // namespace vl::detail
