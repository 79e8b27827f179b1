#pragma once

// Box2D side of the physics adapter; included by the adapter's sources only.

#include <box2d/box2d.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/physics/Physics.h"

namespace vl::detail {

struct BoxColliderImpl;
struct PhysicsWorldImpl;

// How many body and collider states exist, in any world or none: a world keeps room
// for all of them in its lists, so that a new high of pieces in play allocates nothing.
struct StateCounts {
    static inline std::size_t bodies = 0;
    static inline std::size_t colliders = 0;
    static inline std::uint64_t made = 0; // collider states ever made: each one's id
};

struct RigidbodyImpl {
    RigidbodyImpl() { ++StateCounts::bodies; }
    ~RigidbodyImpl() { --StateCounts::bodies; }
    RigidbodyImpl(const RigidbodyImpl&) = delete;
    RigidbodyImpl& operator=(const RigidbodyImpl&) = delete;
    // What the step reads of every body comes first, in the fewest lines.
    GameObject* object = nullptr; // the owner's, kept here for the step's loops
    // Carries the fixtures; never moved by Box2D. Made once: while the component is
    // switched off it stays in its world switched off too (parked), fixtures and all,
    // so that a pooled copy handed out again makes nothing.
    b2Body* body = nullptr;
    Vec2 velocity{0, 0};
    Vec2 force{0, 0}; // summed until the next step
    float mass = 1;
    float damping = 0;
    std::vector<BoxColliderImpl*> colliders; // fixtures on this body
    // The transform stamps of the object and its parents when the body was last put
    // where the object is (none: not known, or since then Box2D's body was moved
    // another way, or the chain is deeper than PLACED_LEVELS).
    static constexpr int PLACED_LEVELS = 4;
    int placedCount = 0;
    // Left at rest by the step (on the world's resting list instead of its body list)
    // until something that could move it or change its boxes wakes it.
    bool asleep = false;
    // Left alone while still gliding to a stop (see PhysicsWorldImpl::glides): the
    // world's steps from this one in its log have not slowed the velocity yet.
    static constexpr std::uint32_t NOT_GLIDING = ~std::uint32_t{0};
    std::uint32_t glideFrom = NOT_GLIDING;
    [[nodiscard]] bool gliding() const { return glideFrom != NOT_GLIDING; }
    // The last of the world's steps that integrated it: a body woken in the middle of
    // the pass that integrates, after it was integrated and left alone in that same
    // pass, is not integrated twice.
    std::uint64_t integratedStep = 0;
    Rigidbody2D* owner = nullptr;
    PhysicsWorldImpl* world = nullptr; // set while registered with a world
    PhysicsWorldImpl* home = nullptr;  // the world the body is in, parked or not
    std::uint32_t slot = 0;            // index in the world's body, resting or parked list
    // Listens to the object while the body is asleep: any change of its transform or
    // layer wakes it.
    struct Waker final : ChangeListener {
        explicit Waker(RigidbodyImpl& body) : rb(body) {}
        void objectChanged(GameObject& object) override;
        RigidbodyImpl& rb;
    } waker{*this};
    struct Placed {
        const GameObject* object;
        std::uint64_t stamp;
    } placed[PLACED_LEVELS];
};

// What a collider's box was worked out from: transform stamps up to its body, scales up
// to the root. While they all match, the box stands.
struct BoxInputs {
    static constexpr int MAX_LEVELS = 6;
    struct Level {
        const GameObject* object;
        std::uint64_t stamp; // below the body's object
        float scale[2];      // the body's object and up
    };
    int count = -1; // -1: nothing recorded (or a hierarchy too deep to record)
    Level levels[MAX_LEVELS];

    [[nodiscard]] bool matches(const GameObject& object, const GameObject& bodyObject) const;
    void record(const GameObject& object, const GameObject& bodyObject);
    void forget() { count = -1; }
};

struct BoxColliderImpl {
    BoxColliderImpl() : id(++StateCounts::made) { ++StateCounts::colliders; }
    ~BoxColliderImpl() { --StateCounts::colliders; }
    BoxColliderImpl(const BoxColliderImpl&) = delete;
    BoxColliderImpl& operator=(const BoxColliderImpl&) = delete;
    // What the step reads of every collider comes first, in the fewest lines.
    // While the fixture exists: the owner's object and its body's, kept here so the
    // step reads them without going through the components.
    const GameObject* object = nullptr;
    const GameObject* bodyObject = nullptr;
    PhysicsWorldImpl* world = nullptr;
    // Null while waiting for its body. A collider switched off with its body keeps
    // its fixture on the parked body, and comes back with it.
    b2Fixture* fixture = nullptr;
    // The layer and the world's filter epoch the fixture's filter was set for.
    int layer = 0;
    std::uint32_t filterEpoch = 0;
    // The box last given to the fixture's shape, in body space, and the body's world
    // rotation that is in it (Box2D's bodies stay unturned).
    float hx = -1, hy = -1;
    b2Rot turn{0.0f}; // sin 0 and cos 0 are exact in every C library
    b2Vec2 center{0, 0};
    Quat bodyTurn;
    BoxInputs inputs; // what that box was worked out from
    BoxCollider2D* owner = nullptr;
    const std::uint64_t id;        // in the order made: ranks its contacts within a step
    std::uint32_t slot = 0;        // index in the world's collider list
    std::uint32_t looseSlot = 0;   // index in the world's list of colliders with bodies of their own
    RigidbodyImpl* body = nullptr; // the Rigidbody2D body the fixture is on
    b2Body* ownBody = nullptr;     // a body of its own, when no Rigidbody2D is above it
    // Its parked body came back in play before it was switched on again, in the same
    // change: its fixture waits on the body for it.
    bool returning = false;
    std::uint32_t serial = 0;    // changes with every new fixture
    std::uint32_t switchOns = 0; // counts the times it was switched on in a world
};

struct PhysicsWorldImpl final : b2ContactListener {
    explicit PhysicsWorldImpl(Scene& scene);
    ~PhysicsWorldImpl() override;
    PhysicsWorldImpl(const PhysicsWorldImpl&) = delete;
    PhysicsWorldImpl& operator=(const PhysicsWorldImpl&) = delete;

    void addBody(RigidbodyImpl& rb);
    void removeBody(RigidbodyImpl& rb);
    void addCollider(BoxColliderImpl& c);
    void removeCollider(BoxColliderImpl& c);
    // Called when a collider's state goes away: queued contacts stop naming it.
    void forget(const BoxColliderImpl& c);
    // Called when a component's state goes away: a parked body or fixture goes too.
    static void drop(RigidbodyImpl& rb);
    static void drop(BoxColliderImpl& c);
    void adopt(Scene& scene);
    void detachAll();

    // One step of the world, stage by stage (PhysicsWorld.cpp).
    void step(float dt);
    // Back on the body list of its world, if it was left at rest, its velocity slowed
    // by every step it was left out of.
    static void wake(RigidbodyImpl& rb);
    void wakeAll();
    // A body left alone while gliding gets the slowing of the steps it missed, and
    // stays left alone.
    static void catchUp(RigidbodyImpl& rb);

    void BeginContact(b2Contact* contact) override;

    // One collider of a contact, as it was when the contact began.
    struct Party {
        BoxColliderImpl* collider; // null once the collider is gone (forget)
        std::uint64_t id;
        std::uint32_t serial;
        std::uint32_t switchOns;
    };
    // The party made first is `a`, and contacts are delivered in the order of their
    // parties' ids: what Box2D's tree happens to look like never decides who gets a
    // piece two knights reach in one step, or whose spear counts first.
    struct Contact {
        Party a;
        Party b;
    };

    Scene& scene;
    b2World world;
    std::vector<RigidbodyImpl*> bodies;
    std::vector<RigidbodyImpl*> parked; // bodies made here whose components are switched off
    // Bodies in play that the step leaves alone: at rest or gliding where the steps no
    // longer move them (glides), where they were placed, every box as it was worked
    // out, until woken (wake).
    std::vector<RigidbodyImpl*> resting;
    // The parents of resting bodies listen through this one: any change of theirs wakes
    // every resting body. (Parents such as a pool's holder hardly ever change.)
    struct ParentWaker final : ChangeListener {
        explicit ParentWaker(PhysicsWorldImpl& world) : w(world) {}
        void objectChanged(GameObject& object) override;
        PhysicsWorldImpl& w;
    } parentWaker{*this};
    std::vector<GameObject*> listenedParents;
    // Every step's length since the log began, so a gliding body left alone slows exactly as the
    // steps would have when read or woken; when full, every glider catches up and it restarts.
    std::vector<float> steps;
    static constexpr std::size_t STEP_LOG_ROOM = 16384;
    // A gliding body is left alone only while no step is longer than this (a window's
    // frame is at most 0.1 s); it is judged with twice the length, to spare the judgement
    // any doubt about rounding.
    static constexpr float LONGEST_GLIDE_STEP = 0.125f;
    bool integrating = false;    // inside the step's pass that integrates the bodies
    std::uint64_t stepCount = 0; // the steps that have integrated
    std::uint64_t bodyEpoch = 0; // moves on whenever a body comes into play
    const GameObject* stillParent = nullptr;
    std::uint64_t stillParentEpoch = 0;
    std::vector<BoxColliderImpl*> colliders;
    std::vector<BoxColliderImpl*> loose; // those of the colliders with a body of their own
    // Colliders in play noted as having no fixture, oldest first (some may have one by
    // now, or be noted twice): the next rescan tries to attach them.
    std::vector<BoxColliderImpl*> waiting;
    std::vector<Contact> contacts; // begun during the step, delivered after it
    bool rescan = false;           // bodies came or went: waiting colliders may attach
    bool bodiesWaiting = false;    // a body was added while the world was locked
    std::uint64_t bodiesMade = 0;
    std::uint64_t fixturesMade = 0;
    // Per layer, the layers it touches, as Box2D's mask bits.
    std::uint16_t touches[PhysicsWorld::LAYERS];
    std::uint32_t filterEpoch = 1; // moves on when a pair of layers changes
    PhysicsWorld::Box2DWatcher* watcher = nullptr;
    [[nodiscard]] b2Filter filterFor(int layer) const;

private:
    void makeBody(RigidbodyImpl& rb);
    void park(RigidbodyImpl& rb);
    void unpark(RigidbodyImpl& rb);
    void dropBody(RigidbodyImpl& rb);
    bool attach(BoxColliderImpl& c);
    void detach(BoxColliderImpl& c);
    // The stages of a step, in order.
    void keepRoomForEveryState();
    void makeWaitingBodies();
    void attachWaiting();
    void logStepForGliders(float h);
    bool moveFitAndPlaceBodies(float h);
    void placeNestedBodies();
    void placeLooseColliders();
    void findContacts();
    void integrate(RigidbodyImpl& rb, float h);
    bool fit(BoxColliderImpl& c);
    bool fitAndPlace(RigidbodyImpl& rb);
    bool belowStillParent(const RigidbodyImpl& rb);
    [[nodiscard]] bool maySettle(const RigidbodyImpl& rb) const;
    [[nodiscard]] static bool glides(const RigidbodyImpl& rb);
    void restartStepLog();
    bool fitPlaceOrSettle(RigidbodyImpl& rb);
    void settle(RigidbodyImpl& rb, bool gliding);
    void refilter(BoxColliderImpl& c, int layer);
    void dispatch();
    void deliver(const Party& to, const Party& other);
    bool notify(GameObject* object, const Party& to, const Party& other);
};

// Moves a state to or from one of a world's lists; the last one of the list takes the
// place it leaves.
template <typename T> inline void unlist(std::vector<T*>& list, T& item, std::uint32_t T::*slot = &T::slot) {
    T* last = list.back();
    list[item.*slot] = last;
    last->*slot = item.*slot;
    list.pop_back();
}

template <typename T> inline void enlist(std::vector<T*>& list, T& item, std::uint32_t T::*slot = &T::slot) {
    item.*slot = static_cast<std::uint32_t>(list.size());
    list.push_back(&item);
}

// No velocity and no force, both positive zeros bit for bit: the step's sums leave
// such a body exactly as it is.
inline bool atRest(const RigidbodyImpl& rb) {
    static_assert(sizeof(Vec2) == 2 * sizeof(std::uint32_t));
    std::uint32_t bits[4];
    std::memcpy(bits, &rb.velocity, sizeof(Vec2));
    std::memcpy(bits + 2, &rb.force, sizeof(Vec2));
    return (bits[0] | bits[1] | bits[2] | bits[3]) == 0;
}

// The drag and the summed force of one step, as Box2D would give them (semi-implicit
// Euler, then its drag): v' = (v + h F / m) / (1 + h damping). The same sums serve the
// step and the catching up of a body left gliding, so both give the same bits.
inline void integrateVelocity(RigidbodyImpl& rb, float h) {
    const float mass = rb.mass > 0 ? rb.mass : 1.0f;
    Vec2 v = rb.velocity + rb.force * (h / mass);
    rb.force = {0, 0};
    v *= 1.0f / (1.0f + h * std::max(0.0f, rb.damping));
    rb.velocity = v;
}

// The one way into the components' private state.
struct PhysicsAccess {
    // Made on first use.
    static RigidbodyImpl& implOf(Rigidbody2D& rb);
    static BoxColliderImpl& implOf(BoxCollider2D& c);
    // Null until first used.
    [[nodiscard]] static RigidbodyImpl* existing(const Rigidbody2D& rb) { return rb.impl.get(); }
    [[nodiscard]] static PhysicsWorldImpl& implOf(PhysicsWorld& w) { return *w.impl; }
};

inline RigidbodyImpl& implOf(Rigidbody2D& rb) { return PhysicsAccess::implOf(rb); }
inline BoxColliderImpl& implOf(BoxCollider2D& c) { return PhysicsAccess::implOf(c); }

} // namespace vl::detail
