#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/LookAhead.h"
#include "platform/physics/PhysicsInternal.h"

namespace vl {

using detail::BoxColliderImpl;
using detail::PhysicsWorldImpl;
using detail::RigidbodyImpl;

namespace {

struct Registration {
    const Scene* scene;
    PhysicsWorld* world;
};

std::vector<Registration>& registry() {
    static std::vector<Registration> entries;
    return entries;
}

// Half extents below this are raised to it: Box2D polygons need some area.
constexpr float MIN_HALF_EXTENT = 1e-4f;

// Box2D lengths per game unit: at 1/16 its fixed 0.1 tree margin is 1.6 units, about 16
// frames of a knight's travel, so knights seldom re-enter the tree; a power of two scales exactly.
constexpr float UNIT = 0.0625f;

b2Vec2 toBox2D(Vec3 p) { return {p.x * UNIT, p.y * UNIT}; }

// Box2D's skin round a polygon is one of its own lengths, and the box's corners are
// rounded by it: scaled like every other length, so that the shapes touch where they
// did one to one.
constexpr float SKIN = b2_polygonRadius * UNIT;

// Box2D's SetAsBox with the turn given by its cosine and sine: Box2D would take the
// sine of an angle with its C library's sinf, which differs between builds.
void setBox(b2PolygonShape& shape, float hx, float hy, b2Vec2 centre, b2Rot turn) {
    const b2Vec2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    const b2Vec2 normals[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    shape.m_count = 4;
    for (int i = 0; i < 4; ++i) {
        shape.m_vertices[i] = b2Mul(turn, corners[i]) + centre;
        shape.m_normals[i] = b2Mul(turn, normals[i]);
    }
    shape.m_centroid = centre;
    shape.m_radius = SKIN;
}

b2Rot unturned() {
    b2Rot q;
    q.SetIdentity();
    return q;
}

b2BodyDef bodyDefAt(const GameObject& o) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = toBox2D(o.position()); // unturned: the turn is in the boxes
    def.fixedRotation = true;
    def.allowSleep = false; // sleeping bodies stop reporting sensor contacts
    return def;
}

struct Box {
    float hx, hy;
    b2Rot turn;
    b2Vec2 center;
};

// The collider's box in its body's frame, in Box2D lengths. The body frame is the body
// object's world position, unturned; its rotation and scale and the local transforms down to
// the collider's object go into the box.
Box boxOf(const BoxCollider2D& collider, const GameObject& bodyObject) {
    const GameObject* o = collider.gameObject();
    Affine2 m;
    for (; o && o != &bodyObject; o = o->parent())
        m = o->localMatrix() * m;
    Vec2 s = bodyObject.lossyScale();
    m.a *= s.x;
    m.c *= s.x;
    m.tx *= s.x;
    m.b *= s.y;
    m.d *= s.y;
    m.ty *= s.y;
    // The rotation as the object's own Quat::rotate works it out, exact for none.
    const Quat q = bodyObject.rotation();
    Affine2 turn;
    turn.a = turn.d = q.w * q.w - q.z * q.z;
    turn.b = 2.0f * q.w * q.z;
    turn.c = -turn.b;
    m = turn * m;

    Vec2 u{m.a, m.b};
    Vec2 v{m.c, m.d};
    // A box looks the same turned by half a turn: keep the x axis in the right half.
    if (u.x < 0 || (u.x == 0 && u.y < 0)) u = -u;
    float lu = u.length();
    float lv = v.length();
    Vec2 c = m.apply(collider.offset());
    // Box2D keeps a skin of b2_polygonRadius round every polygon and counts shapes
    // within it as touching: take it off the box so it ends where it should.
    auto core = [](float half) { return std::max(half - SKIN, MIN_HALF_EXTENT * UNIT); };
    Box box;
    box.hx = core(0.5f * std::fabs(collider.size().x) * lu * UNIT);
    box.hy = core(0.5f * std::fabs(collider.size().y) * lv * UNIT);
    box.turn = unturned();
    if (u.y != 0) {
        box.turn.c = u.x / lu;
        box.turn.s = u.y / lu;
    }
    box.center.Set(c.x * UNIT, c.y * UNIT);
    return box;
}

template <typename Visit>
bool eachInputLevel(const GameObject& object, const GameObject& bodyObject, Visit visit) {
    int level = 0;
    const GameObject* o = &object;
    for (; o && o != &bodyObject; o = o->parent())
        if (!visit(level++, *o, false)) return false;
    for (o = &bodyObject; o; o = o->parent())
        if (!visit(level++, *o, true)) return false;
    return true;
}

bool sameScale(const GameObject& o, const float (&scale)[2]) {
    const float now[2] = {o.localScale().x, o.localScale().y};
    return std::memcmp(now, scale, sizeof now) == 0;
}

// Puts a body where its object is, when it is not there yet or its boxes changed.
void place(b2Body* body, const GameObject& o, bool reshaped) {
    const b2Vec2 at = toBox2D(o.position());
    if (reshaped || at != body->GetPosition() || body->GetAngle() != 0) body->SetTransform(at, 0);
}

} // namespace

bool detail::BoxInputs::matches(const GameObject& object, const GameObject& bodyObject) const {
    if (count < 0) return false;
    int seen = 0;
    const bool same = eachInputLevel(object, bodyObject, [&](int level, const GameObject& o, bool scaleOnly) {
        if (level >= count || levels[level].object != &o) return false;
        ++seen;
        return scaleOnly ? sameScale(o, levels[level].scale) : levels[level].stamp == o.transformStamp();
    });
    return same && seen == count;
}

void detail::BoxInputs::record(const GameObject& object, const GameObject& bodyObject) {
    int recorded = 0;
    const bool fits = eachInputLevel(object, bodyObject, [&](int level, const GameObject& o, bool) {
        if (level >= MAX_LEVELS) return false;
        levels[level] = {&o, o.transformStamp(), {o.localScale().x, o.localScale().y}};
        recorded = level + 1;
        return true;
    });
    count = fits ? recorded : -1;
}

// ------------------------------------------------------------- PhysicsWorld

PhysicsWorld::PhysicsWorld(Scene& scene) : impl(std::make_unique<PhysicsWorldImpl>(scene)) {
    if (of(scene)) Log::warning("a second physics world for one scene is ignored");
    registry().push_back({&scene, this});
    scene.addSystem(this);
    impl->adopt(scene);
}

PhysicsWorld::~PhysicsWorld() {
    impl->scene.removeSystem(this);
    std::erase_if(registry(), [this](const Registration& r) { return r.world == this; });
    impl->detachAll();
}

void PhysicsWorld::beforeUpdate(float dt) { impl->step(dt); }

std::uint64_t PhysicsWorld::bodiesMade() const { return impl->bodiesMade; }
std::uint64_t PhysicsWorld::fixturesMade() const { return impl->fixturesMade; }
std::size_t PhysicsWorld::bodiesLeftAlone() const { return impl->resting.size(); }
void PhysicsWorld::watchBox2D(Box2DWatcher* watcher) { impl->watcher = watcher; }

void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || b < 0 || a >= LAYERS || b >= LAYERS) {
        Log::warning("physics layers run from 0 to 15: the pair is ignored");
        return;
    }
    std::uint16_t* touches = impl->touches;
    const auto bitA = static_cast<std::uint16_t>(1u << a), bitB = static_cast<std::uint16_t>(1u << b);
    if (ignore) {
        touches[a] = static_cast<std::uint16_t>(touches[a] & ~bitB);
        touches[b] = static_cast<std::uint16_t>(touches[b] & ~bitA);
    } else {
        touches[a] = static_cast<std::uint16_t>(touches[a] | bitB);
        touches[b] = static_cast<std::uint16_t>(touches[b] | bitA);
    }
    ++impl->filterEpoch;
    impl->wakeAll(); // every fixture's filter is looked at again
}

bool PhysicsWorld::layersTouch(int a, int b) const {
    if (a < 0 || b < 0 || a >= LAYERS || b >= LAYERS) return true;
    return (impl->touches[a] >> b) & 1u;
}

PhysicsWorld* PhysicsWorld::of(const Scene& scene) {
    for (const Registration& r : registry()) {
        if (r.scene == &scene) return r.world;
    }
    return nullptr;
}

// ------------------------------------------------------- PhysicsWorldImpl

PhysicsWorldImpl::PhysicsWorldImpl(Scene& s) : scene(s), world(b2Vec2(0, 0)) {
    std::fill(std::begin(touches), std::end(touches), std::uint16_t{0xFFFF});
    // Box2D's block allocator takes a new chunk from malloc whenever more bodies or
    // fixtures live at once than ever before, in the middle of a frame: as many as the
    // lists below hold are made and dropped here, so its free lists start that deep.
    {
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        b2Body* made[512];
        for (int i = 0; i < 512; ++i) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(float(i % 32) * 4.0f, float(i / 32) * 4.0f);
            made[i] = world.CreateBody(&def);
            made[i]->CreateFixture(&box, 1.0f);
            made[i]->CreateFixture(&box, 1.0f);
        }
        // Contacts too: the last 23 stacked on one spot, three fixtures each, make some
        // two thousand pairs, over ten times what a 40-bot match has at its busiest.
        b2FixtureDef sensor;
        sensor.shape = &box;
        sensor.isSensor = true;
        for (int i = 512 - 23; i < 512; ++i) {
            made[i]->SetTransform(b2Vec2(-1000, -1000), 0);
            made[i]->CreateFixture(&sensor);
        }
        world.Step(0, 1, 1);
        for (int i = 511; i >= 0; --i)
            world.DestroyBody(made[i]);
    }
    world.SetAllowSleeping(false);
    world.SetContinuousPhysics(false); // sensors take no part in time of impact
    world.SetContactListener(this);
    world.SetAutoClearForces(false); // no forces ever reach Box2D
    bodies.reserve(512);
    parked.reserve(512);
    steps.reserve(STEP_LOG_ROOM);
    colliders.reserve(1024);
    loose.reserve(1024);
    contacts.reserve(1024);
}

PhysicsWorldImpl::~PhysicsWorldImpl() { detachAll(); }

b2Filter PhysicsWorldImpl::filterFor(int layer) const {
    b2Filter f;
    f.categoryBits = static_cast<std::uint16_t>(1u << layer);
    f.maskBits = touches[layer];
    return f;
}

// Box2D ends the contacts the new filter forbids at its next step. It looks for new
// pairs only after something was placed or made: the body is placed where it is, so
// that pairs the filter now allows are found as new ones.
void PhysicsWorldImpl::refilter(BoxColliderImpl& c, int layer) {
    c.fixture->SetFilterData(filterFor(layer));
    b2Body* body = c.fixture->GetBody();
    body->SetTransform(body->GetPosition(), body->GetAngle());
    c.layer = layer;
    c.filterEpoch = filterEpoch;
}

void PhysicsWorldImpl::detachAll() {
    wakeAll();
    // The Box2D objects go with the b2World; the components keep their values.
    auto letGo = [](RigidbodyImpl* rb) {
        for (BoxColliderImpl* c : rb->colliders) {
            c->fixture = nullptr;
            c->body = nullptr;
        }
        rb->colliders.clear();
        rb->body = nullptr;
        rb->home = nullptr;
        rb->world = nullptr;
    };
    for (RigidbodyImpl* rb : bodies)
        letGo(rb);
    for (RigidbodyImpl* rb : parked)
        letGo(rb);
    bodies.clear();
    parked.clear();
    for (BoxColliderImpl* c : colliders) {
        c->world = nullptr;
        c->body = nullptr;
        c->ownBody = nullptr;
        c->fixture = nullptr;
    }
    colliders.clear();
    loose.clear();
    waiting.clear();
    contacts.clear();
}

void PhysicsWorldImpl::adopt(Scene& s) {
    if (!s.loaded()) return; // load() enables them later
    for (const auto& o : s.objects()) {
        for (const auto& comp : o->components()) {
            auto* rb = dynamic_cast<Rigidbody2D*>(comp.get());
            if (rb && rb->isActiveAndEnabled()) addBody(implOf(*rb));
        }
    }
    for (const auto& o : s.objects()) {
        for (const auto& comp : o->components()) {
            auto* c = dynamic_cast<BoxCollider2D*>(comp.get());
            if (c && c->isActiveAndEnabled()) addCollider(implOf(*c));
        }
    }
}

namespace {

// Whether the collider's fixture is on the body that is above it now.
bool onItsBody(const BoxColliderImpl& c) {
    Rigidbody2D* rb = c.owner->attachedRigidbody();
    return rb && detail::PhysicsAccess::existing(*rb) == c.body;
}

} // namespace

void PhysicsWorldImpl::addBody(RigidbodyImpl& rb) {
    if (rb.world == this) return;
    if (rb.world) rb.world->removeBody(rb);
    if (rb.body && rb.home != this) rb.home->dropBody(rb); // parked in another world
    rb.world = this;
    ++bodyEpoch;
    rb.object = rb.owner->gameObject();
    if (rb.body) {
        unpark(rb);
    } else {
        enlist(bodies, rb);
        makeBody(rb);
    }
}

void PhysicsWorldImpl::makeBody(RigidbodyImpl& rb) {
    if (world.IsLocked()) { // made at the start of the next step
        bodiesWaiting = true;
        return;
    }
    b2BodyDef def = bodyDefAt(*rb.object);
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&rb);
    rb.body = world.CreateBody(&def);
    rb.placedCount = 0;
    ++bodiesMade;
    rb.home = this;
    rescan = true;
}

void PhysicsWorldImpl::removeBody(RigidbodyImpl& rb) {
    if (rb.world != this) return;
    wake(rb);
    unlist(bodies, rb);
    rb.world = nullptr;
    rb.force = {0, 0}; // the velocity stays for the next time it is switched on
    if (rb.body) park(rb);
}

// Switched off in Box2D (out of the tree, contacts ended). Colliders leaving play with it keep
// their fixtures; one still in play lets go and waits for a body, as a new one does.
void PhysicsWorldImpl::park(RigidbodyImpl& rb) {
    for (size_t i = 0; i < rb.colliders.size();) {
        BoxColliderImpl* c = rb.colliders[i];
        if (c->world == this && c->object->activeInHierarchy() && c->owner->enabled()) {
            detach(*c); // takes it off rb.colliders
            rescan = true;
        } else {
            ++i;
        }
    }
    rb.body->SetEnabled(false);
    if (watcher) watcher->bodySwitched(*rb.body);
    enlist(parked, rb);
}

// Back in play where its object is now. A kept fixture whose collider is not coming
// back goes; the others come back as new fixtures would: contacts found in an earlier
// life of theirs never reach them.
void PhysicsWorldImpl::unpark(RigidbodyImpl& rb) {
    unlist(parked, rb);
    enlist(bodies, rb);
    for (size_t i = 0; i < rb.colliders.size();) {
        BoxColliderImpl* c = rb.colliders[i];
        // Switched on already, or about to be in this same change (its object came
        // back and the collider comes after the body in the object's order).
        const bool back = c->world == this || (c->object->activeInHierarchy() && c->owner->enabled());
        if (!back || !onItsBody(*c)) {
            detach(*c);
            continue;
        }
        c->returning = c->world != this;
        ++c->serial;
        ++i;
    }
    const GameObject& o = *rb.object;
    rb.body->SetTransform(toBox2D(o.position()), 0);
    rb.placedCount = 0;
    rb.body->SetEnabled(true);
    if (watcher) watcher->bodySwitched(*rb.body);
    rescan = true; // colliders that waited for this body may join it
}

// The component's state goes: its body, parked here, goes from the world.
void PhysicsWorldImpl::dropBody(RigidbodyImpl& rb) {
    for (BoxColliderImpl* c : rb.colliders) {
        c->fixture = nullptr;
        c->body = nullptr;
        if (c->world) { // switched on: waits for a body again
            c->world->waiting.push_back(c);
            c->world->rescan = true;
        }
    }
    rb.colliders.clear();
    unlist(parked, rb);
    world.DestroyBody(rb.body);
    rb.body = nullptr;
    rb.home = nullptr;
}

void PhysicsWorldImpl::drop(RigidbodyImpl& rb) {
    if (rb.world) rb.world->removeBody(rb);
    if (rb.body) rb.home->dropBody(rb);
}

void PhysicsWorldImpl::drop(BoxColliderImpl& c) {
    PhysicsWorldImpl* w = c.world;
    if (w) w->removeCollider(c);
    if (c.fixture && c.body) {
        PhysicsWorldImpl* home = c.body->home;
        home->detach(c);
        if (home != w) home->forget(c);
    }
    if (w) w->forget(c);
}

void PhysicsWorldImpl::addCollider(BoxColliderImpl& c) {
    if (c.world == this) return;
    if (c.world) c.world->removeCollider(c);
    c.world = this;
    ++c.switchOns;
    enlist(colliders, c);
    if (c.fixture) {
        // Kept on its body while both were switched off: it comes back with the body
        // (or has, in this same change). Kept anywhere else (the body is in play already, or in another
        // world, or no longer the one above it), it goes and the collider starts afresh.
        const bool kept = c.body && c.body->home == this && (c.body->world != this || c.returning);
        c.returning = false;
        if (kept && onItsBody(c)) return;
        (c.body ? c.body->home : this)->detach(c);
        std::erase(waiting, &c); // noted again below if it has to wait
    }
    if (!attach(c)) waiting.push_back(&c); // it waits for its body
}

void PhysicsWorldImpl::removeCollider(BoxColliderImpl& c) {
    if (c.world != this) return;
    // Going out of play with its body (parked already, or its object going inactive
    // in this same change, which parks the body too), it keeps its fixture there.
    const bool withItsBody = c.body && (c.body->world != this || !c.body->object->activeInHierarchy());
    if (c.fixture && !withItsBody) detach(c);
    unlist(colliders, c);
    std::erase(waiting, &c);
    c.world = nullptr;
}

void PhysicsWorldImpl::forget(const BoxColliderImpl& c) {
    for (Contact& k : contacts) {
        if (k.a.collider == &c) k.a.collider = nullptr;
        if (k.b.collider == &c) k.b.collider = nullptr;
    }
}

bool PhysicsWorldImpl::attach(BoxColliderImpl& c) {
    if (world.IsLocked()) return false;
    BoxCollider2D& owner = *c.owner;
    b2Body* target = nullptr;
    const GameObject* bodyObject = owner.gameObject();
    if (Rigidbody2D* rb = owner.attachedRigidbody()) {
        RigidbodyImpl* ri = detail::PhysicsAccess::existing(*rb);
        if (!ri || ri->world != this || !ri->body) return false; // waits for the body
        target = ri->body;
        bodyObject = rb->gameObject();
        c.body = ri;
    } else {
        // No Rigidbody2D above: a body of its own that follows the object.
        b2BodyDef def = bodyDefAt(*owner.gameObject());
        c.ownBody = world.CreateBody(&def);
        ++bodiesMade;
        target = c.ownBody;
        enlist(loose, c, &BoxColliderImpl::looseSlot);
    }
    Box box = boxOf(owner, *bodyObject);
    c.inputs.forget(); // worked out again at the next step, as for a new fixture
    b2PolygonShape shape;
    setBox(shape, box.hx, box.hy, box.center, box.turn);
    c.hx = box.hx;
    c.hy = box.hy;
    c.turn = box.turn;
    c.center = box.center;
    c.bodyTurn = bodyObject->rotation();

    b2FixtureDef def;
    def.shape = &shape;
    def.isSensor = true;
    def.density = 0; // Box2D never moves the bodies: no mass needed
    def.friction = 0;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
    c.layer = owner.gameObject()->layer();
    c.filterEpoch = filterEpoch;
    def.filter = filterFor(c.layer);
    c.fixture = target->CreateFixture(&def);
    ++fixturesMade;
    c.object = owner.gameObject();
    c.bodyObject = bodyObject;
    ++c.serial;
    if (c.body) {
        wake(*c.body);
        c.body->colliders.push_back(&c);
    }
    return true;
}

void PhysicsWorldImpl::detach(BoxColliderImpl& c) {
    c.returning = false;
    if (c.ownBody) {
        world.DestroyBody(c.ownBody);
        c.ownBody = nullptr;
        unlist(loose, c, &BoxColliderImpl::looseSlot);
    } else if (c.body) {
        RigidbodyImpl& rb = *c.body;
        wake(rb);
        rb.body->DestroyFixture(c.fixture);
        std::erase(rb.colliders, &c);
        c.body = nullptr;
    }
    c.fixture = nullptr;
    if (c.world) c.world->waiting.push_back(&c); // in play: it waits for a body
}

// Only the colliders that lost their fixture in play, or came into play without one,
// are looked at (not every collider of the match), and those with bodies of their own.
void PhysicsWorldImpl::attachWaiting() {
    if (!rescan) return;
    rescan = false;
    size_t kept = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
        BoxColliderImpl* c = waiting[i];
        if (c->world != this || c->fixture) continue; // attached since (it was noted twice)
        if (!attach(*c)) waiting[kept++] = c;
    }
    waiting.resize(kept);
    for (size_t i = 0; i < loose.size();) {
        BoxColliderImpl* c = loose[i];
        if (!c->owner->attachedRigidbody()) {
            ++i;
            continue;
        }
        // A Rigidbody2D came up above a collider that had a body of its own: detach
        // takes it off this list (another takes its place) and notes it as waiting.
        detach(*c);
        if (attach(*c)) std::erase(waiting, c);
    }
}

namespace {

// Thousands of states lie scattered on the heap and each step visits them all in turn:
// ahead of the one worked on, the states, then their objects and colliders, then what
// those point to.
auto lookAheadOver(const std::vector<RigidbodyImpl*>& bodies) {
    return LookAhead(
        ListCursor(bodies),
        [&bodies](size_t at) {
            const char* rb = reinterpret_cast<const char*>(bodies[at]);
            askFor(rb);
            askFor(rb + 64);
        },
        [&bodies](size_t at) {
            const RigidbodyImpl* rb = bodies[at];
            if (rb->object) rb->object->prefetchTransform();
            askFor(rb->colliders.data());
        },
        [&bodies](size_t at) {
            const RigidbodyImpl* rb = bodies[at];
            askFor(rb->body);
            for (const BoxColliderImpl* c : rb->colliders) {
                askFor(c);
                askFor(reinterpret_cast<const char*>(c) + 64);
            }
        },
        [&bodies](size_t at) {
            for (const BoxColliderImpl* c : bodies[at]->colliders) {
                if (c->object) c->object->prefetchTransform();
                askFor(c->fixture);
            }
        });
}

} // namespace

namespace {

// The object and every parent kept the transform stamps they had when the body was
// placed: its world transform, and the body's, are still the same.
bool placedStill(const RigidbodyImpl& rb) {
    if (rb.placedCount == 0) return false;
    int level = 0;
    for (const GameObject* o = rb.object; o; o = o->parent(), ++level) {
        if (level >= rb.placedCount) return false;
        const RigidbodyImpl::Placed& p = rb.placed[level];
        if (p.object != o || p.stamp != o->transformStamp()) return false;
    }
    return level == rb.placedCount;
}

void recordPlaced(RigidbodyImpl& rb) {
    int level = 0;
    for (const GameObject* o = rb.object; o; o = o->parent(), ++level) {
        if (level >= RigidbodyImpl::PLACED_LEVELS) {
            rb.placedCount = 0; // too deep to keep: placed at every step, as it checks itself
            return;
        }
        rb.placed[level] = {o, o->transformStamp()};
    }
    rb.placedCount = level;
}
} // namespace

// Motion is integrated here, the way Box2D would (integrateVelocity), and written
// straight into the object: x' = x + h v'.
void PhysicsWorldImpl::integrate(RigidbodyImpl& rb, float h) {
    // The sums would give the same zeros again, and writing them would dirty the line
    // of each of the thousands of pieces lying about.
    if (atRest(rb)) return;
    integrateVelocity(rb, h);
    const Vec2 v = rb.velocity;
    if (h > 0 && (v.x != 0 || v.y != 0)) {
        GameObject& o = *rb.object;
        const Vec3 p = o.position();
        const Vec3 next{p.x + h * v.x, p.y + h * v.y, p.z};
        // A crawling body stops moving in float before its velocity reaches zero: leaving its local
        // position bits alone keeps its transform stamp, its placed body and its boxes.
        const Vec3 local = o.localPositionFor(next);
        if (std::memcmp(&local, &o.localPosition(), sizeof local) != 0) o.setLocalPosition(local);
    }
}

// Works the box out again when an input changed and reshapes the fixture in place (same
// contacts) when it differs. Says whether it did.
bool PhysicsWorldImpl::fit(BoxColliderImpl& c) {
    const GameObject& o = *c.object;
    const GameObject& bodyObject = *c.bodyObject;
    if (o.layer() != c.layer || c.filterEpoch != filterEpoch) refilter(c, o.layer());
    // A box that is not a number never equals itself: it is given again every step.
    const bool kept = c.hx == c.hx && c.hy == c.hy && c.turn.c == c.turn.c && c.turn.s == c.turn.s &&
                      c.center.x == c.center.x && c.center.y == c.center.y;
    // The body's turn is in its boxes: a body that turned has them worked out again.
    const Quat bodyTurn = bodyObject.rotation();
    if (kept && bodyTurn == c.bodyTurn && c.inputs.matches(o, bodyObject)) return false;
    const Box box = boxOf(*c.owner, bodyObject);
    c.bodyTurn = bodyTurn;
    const bool reshaped = box.hx != c.hx || box.hy != c.hy || box.turn.c != c.turn.c ||
                          box.turn.s != c.turn.s || box.center != c.center;
    if (reshaped) {
        setBox(*static_cast<b2PolygonShape*>(c.fixture->GetShape()), box.hx, box.hy, box.center, box.turn);
        c.hx = box.hx;
        c.hy = box.hy;
        c.turn = box.turn;
        c.center = box.center;
    }
    c.inputs.record(o, bodyObject);
    return reshaped;
}

// Boxes, then the body: setting its transform moves its fixtures' proxies with their
// new boxes. A body that did not move and kept its boxes is left alone: says whether
// it was.
bool PhysicsWorldImpl::fitAndPlace(RigidbodyImpl& rb) {
    if (!rb.body) return false;
    bool reshaped = false;
    for (BoxColliderImpl* c : rb.colliders) {
        // Fixtures kept for colliders not in play (parked with the body, or waiting
        // to be switched on again in the same change) are left as they are.
        if (c->world == this && fit(*c)) reshaped = true;
    }
    const GameObject& o = *rb.object;
    // A body whose object and parents did not change since it was placed is still there.
    if (!reshaped && placedStill(rb)) return true;
    place(rb.body, o, reshaped);
    recordPlaced(rb);
    return false;
}

// Its one parent is a root without a Rigidbody2D (a pool's holder): nothing the step
// moves lies above the body. The last parent found so is kept until a body comes into
// play anywhere (one might have come onto it).
bool PhysicsWorldImpl::belowStillParent(const RigidbodyImpl& rb) {
    const GameObject* p = rb.object->parent();
    if (p->parent()) return false;
    if (p != stillParent || stillParentEpoch != bodyEpoch) {
        if (p->getComponent<Rigidbody2D>()) return false;
        stillParent = p;
        stillParentEpoch = bodyEpoch;
    }
    return true;
}
// The stages of a step, in order. Box2D's own step runs in one place only
// (findContacts), after every body and box is where its object is.
void PhysicsWorldImpl::step(float dt) {
    const float h = dt > 0 ? dt : 0;
    keepRoomForEveryState();
    makeWaitingBodies();
    attachWaiting();
    logStepForGliders(h);
    const bool nested = moveFitAndPlaceBodies(h);
    if (nested) placeNestedBodies();
    placeLooseColliders();
    findContacts();
    dispatch();
}

// Pools make their copies' states at start-up: the room for them all is taken then.
void PhysicsWorldImpl::keepRoomForEveryState() {
    if (bodies.capacity() < detail::StateCounts::bodies) bodies.reserve(detail::StateCounts::bodies);
    if (parked.capacity() < detail::StateCounts::bodies) parked.reserve(detail::StateCounts::bodies);
    if (resting.capacity() < detail::StateCounts::bodies) resting.reserve(detail::StateCounts::bodies);
    if (listenedParents.capacity() < detail::StateCounts::bodies + 64)
        listenedParents.reserve(detail::StateCounts::bodies + 64);
    if (colliders.capacity() < detail::StateCounts::colliders)
        colliders.reserve(detail::StateCounts::colliders);
    if (loose.capacity() < detail::StateCounts::colliders) loose.reserve(detail::StateCounts::colliders);
    if (waiting.capacity() < detail::StateCounts::colliders) waiting.reserve(detail::StateCounts::colliders);
}

// Bodies switched on while Box2D was locked get their Box2D bodies now.
void PhysicsWorldImpl::makeWaitingBodies() {
    if (!bodiesWaiting) return;
    bodiesWaiting = false;
    for (RigidbodyImpl* rb : bodies) {
        if (!rb->body) makeBody(*rb);
    }
}

// Bodies move and are placed one by one; one below a parent that may move this step waits
// for the rest. A body that settles is replaced by the last one, visited next. Says whether any waited.
bool PhysicsWorldImpl::moveFitAndPlaceBodies(float h) {
    bool nested = false;
    integrating = true;
    ++stepCount;
    auto ahead = lookAheadOver(bodies);
    for (size_t i = 0; i < bodies.size();) {
        ahead.from(i);
        RigidbodyImpl& rb = *bodies[i];
        if (rb.integratedStep != stepCount) {
            rb.integratedStep = stepCount;
            integrate(rb, h);
        }
        if (rb.object->parent() && !belowStillParent(rb)) {
            nested = true;
            ++i;
            continue;
        }
        if (!fitPlaceOrSettle(rb)) ++i;
    }
    integrating = false;
    return nested;
}

// The bodies the first pass left for after their parents moved.
void PhysicsWorldImpl::placeNestedBodies() {
    auto ahead = lookAheadOver(bodies);
    for (size_t i = 0; i < bodies.size();) {
        ahead.from(i);
        RigidbodyImpl& rb = *bodies[i];
        // Done in the first pass already, or kept on the list: on to the next.
        if (!rb.object->parent() || belowStillParent(rb) || !fitPlaceOrSettle(rb)) ++i;
    }
}

void PhysicsWorldImpl::placeLooseColliders() {
    for (BoxColliderImpl* c : loose)
        place(c->ownBody, *c->object, fit(*c));
}

// A step of no time: Box2D finds the pairs of moved proxies and reports the overlaps
// that began (BeginContact), and integrates nothing.
void PhysicsWorldImpl::findContacts() {
    if (watcher) watcher->beforeBox2DStep(world);
    world.Step(0, 1, 1);
}

void PhysicsWorldImpl::BeginContact(b2Contact* contact) {
    // Inside the step: only note it down.
    auto* a = reinterpret_cast<BoxColliderImpl*>(contact->GetFixtureA()->GetUserData().pointer);
    auto* b = reinterpret_cast<BoxColliderImpl*>(contact->GetFixtureB()->GetUserData().pointer);
    if (!a || !b) return;
    if (b->id < a->id) std::swap(a, b);
    contacts.push_back({{a, a->id, a->serial, a->switchOns}, {b, b->id, b->serial, b->switchOns}});
}

namespace {

// Still the collider the contact was found with, switched on and active: it may
// hear of the contact.
bool canHear(const PhysicsWorldImpl::Party& p) {
    const BoxColliderImpl* c = p.collider;
    return c && c->fixture && c->serial == p.serial && c->owner->isActiveAndEnabled();
}

// Not switched on again since the contact began: switched off during delivery still counts
// (both knights of a mutual kill hear it); handed out again by its pool, it does not.
bool stillTheSame(const PhysicsWorldImpl::Party& p) {
    return p.collider && p.collider->switchOns == p.switchOns;
}

} // namespace

void PhysicsWorldImpl::dispatch() {
    if (contacts.empty()) return;
    struct Done {
        PhysicsWorldImpl& w;
        ~Done() { w.contacts.clear(); }
    } done{*this};
    // The contacts are taken as they stand at the end of the step, before any
    // handler runs; no step runs while handlers run, so the queue does not grow.
    std::erase_if(contacts, [](const Contact& k) { return !canHear(k.a) || !canHear(k.b); });
    std::sort(contacts.begin(), contacts.end(), [](const Contact& x, const Contact& y) {
        return x.a.id != y.a.id ? x.a.id < y.a.id : x.b.id < y.b.id;
    });
    for (size_t i = 0; i < contacts.size(); ++i) {
        deliver(contacts[i].a, contacts[i].b);
        // Read again: a handler may have let a collider go (forget).
        deliver(contacts[i].b, contacts[i].a);
    }
}

void PhysicsWorldImpl::deliver(const Party& to, const Party& other) {
    if (!canHear(to) || !stillTheSame(other)) return;
    GameObject* own = to.collider->owner->gameObject();
    GameObject* bodyObject = to.collider->body ? to.collider->body->owner->gameObject() : nullptr;
    if (!notify(own, to, other)) return;
    if (bodyObject && bodyObject != own) notify(bodyObject, to, other);
}

bool PhysicsWorldImpl::notify(GameObject* object, const Party& to, const Party& other) {
    const auto& components = object->components();
    const size_t count = components.size(); // components added by a handler wait for the next contact
    for (size_t i = 0; i < count && i < components.size(); ++i) {
        // A receiver switched off by an earlier handler hears no more.
        if (!canHear(to) || !stillTheSame(other)) return false;
        Component* c = components[i].get();
        if (c->isActiveAndEnabled()) c->onTriggerEnter(*other.collider->owner);
    }
    return true;
}

} // namespace vl
