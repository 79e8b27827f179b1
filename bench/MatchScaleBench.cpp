// The frame of the whole match headless at 40, 400 and 4,000 bots, beside its floor:
// the match's own Box2D world replayed bare. Once the match is warm its world is copied
// into a fresh b2World (every body and fixture: boxes, skin, sensor flags, layer
// filters, bodies in play or parked, and the fat boxes of Box2D's tree), and each frame
// the changes the match made to its world (bodies placed or switched, boxes reshaped,
// filters set, fixtures made or dropped) are made to the copy before the same step of
// no time. The copy is checked against the match every frame: the same contacts, pair
// by pair, touching or not. The table at the end gives the match over its floor.
//
// Each size is the shipped scene with its bot count set ("bot.count"): the arena grows
// with the bots so that they stand as densely as the 40 of a real match, the pools and
// the starting pieces keep their proportion, and past the shipped nicknames every bot
// still bears a name of its own (the registry tells fighters apart by name).
//
//   match_scale_bench [--bots=40,400,4000] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "app/SceneBuilder.h"
#include "app/SceneConfig.h"
#include "base/PoolManager.h"
#include "match/GameManager.h"
#include "platform/engine/HugePages.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/physics/Physics.h"
#include "platform/render/RenderWorld.h"
#include "platform/sdk/RecordingGameService.h"
#include "platform/sdk/Services.h"
#include "platform/store/MemoryStore.h"
#include "tests/support/CountingNew.h"

#ifndef VL_BENCH_ASSETS_DIR
#define VL_BENCH_ASSETS_DIR "assets"
#endif

using namespace vl;

// Heap allocations made while a frame runs are counted (tests/support/CountingNew) and
// reported beside its time: a warm match should make none, at any size.

namespace {

constexpr float DT = 1.0f / 60;
// Long enough for every bot's tracking routines to have started (they wait up to 2 s),
// for the first deaths to have scattered their pieces, and for the crowd of pieces (and
// with it Box2D's contacts, whose blocks its allocator takes as they are first needed)
// to have passed its peak: at 4,000 bots about frame 600.
constexpr int WARM_UP_FRAMES = 900;

// What the match held once warm, how many frames it was timed on (its floor replays
// as many), and what the floor's check found.
struct Census {
    int knights = 0;
    int pieces = 0;
    benchmark::IterationCount frames = 0;
    double contacts = 0, begins = 0;
    long floorMisses = -1;
};
std::map<int, Census>& censuses() {
    static std::map<int, Census> c;
    return c;
}

// VL_PERF_CTL=FIFO: a profiler's control fifo (perf record --control=fifo:FIFO -D -1)
// told to record the timed frames of the match only, not its warm-up.
void profiling(bool on) {
    static FILE* fifo = [] {
        const char* path = std::getenv("VL_PERF_CTL");
        return path && *path ? std::fopen(path, "w") : nullptr;
    }();
    if (!fifo) return;
    std::fputs(on ? "enable\n" : "disable\n", fifo);
    std::fflush(fifo);
}

// The game's scene as the app builds it headless, with in-memory services.
class ScaledMatch {
public:
    explicit ScaledMatch(int bots) {
        Services::setPrefs(&store_);
        Services::setGameService(&service_);
        std::string error, names;
        auto cfg = SceneConfig::load(std::string(VL_BENCH_ASSETS_DIR) + "/scene.json", error, bots);
        if (!cfg || !readTextFile(std::string(VL_BENCH_ASSETS_DIR) + "/nickNames.txt", names, error)) {
            error_ = error;
            return;
        }

        hugepages::prepareHeap();
        scene_ = std::make_unique<Scene>(5);
        physics_ = std::make_unique<PhysicsWorld>(*scene_);
        render_ = std::make_unique<RenderWorld>(*scene_, 1280, 720);
        const Arena reach = cfg->arena.inset(Arena::EDGE_ZONE);
        render_->setArenaBounds(reach.minX, reach.minY, reach.maxX, reach.maxY);
        buildGameScene(*scene_, *cfg, names);
        scene_->load();
        if (!std::getenv("VL_NO_HUGE_PAGES")) hugepages::gatherHeap();
    }
    ~ScaledMatch() {
        render_.reset();
        physics_.reset();
        scene_.reset();
        Services::setGameService(nullptr);
        Services::setPrefs(nullptr);
    }
    ScaledMatch(const ScaledMatch&) = delete;
    ScaledMatch& operator=(const ScaledMatch&) = delete;

    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] PhysicsWorld& physics() { return *physics_; }
    void step() {
        service_.poll();
        scene_->step(DT);
    }

private:
    MemoryStore store_;
    RecordingGameService service_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<RenderWorld> render_;
    std::string error_;
};

void BM_MatchFrame(benchmark::State& state) {
    const int bots = static_cast<int>(state.range(0));
    ScaledMatch match(bots);
    if (!match.error().empty()) {
        state.SkipWithError(match.error().c_str());
        return;
    }
    for (int i = 0; i < WARM_UP_FRAMES; ++i)
        match.step();
    profiling(true);
    test::startCountingAllocations();
    for (auto _ : state)
        match.step();
    const long allocations = test::stopCountingAllocations();
    profiling(false);
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    Census& c = censuses()[bots];
    c.knights = static_cast<int>(GameManager::Instance->knights.size());
    c.pieces = static_cast<int>(PoolManager::Instance->activeList.size());
    c.frames = state.iterations();
    state.counters["pieces"] = c.pieces;
}

constexpr int LOG_FRAMES = 64;

// ------------------------------------------------ the match's Box2D world, bare

// One change the match made to its Box2D world, as the log keeps it. Bodies and
// fixtures are named by their index in the copy; shapes, definitions and boxes by their
// index in the log's side lists.
struct Change {
    enum Kind : std::uint8_t {
        MakeBody,
        DropBody,
        Enable,
        Disable,
        Place,
        MakeFixture,
        DropFixture,
        Reshape,
        Refilter,
        Resense,
        Refatten
    };
    Kind kind;
    bool sensor;
    b2Filter filter;
    std::int32_t target; // a body, or a fixture for the fixture's changes
    std::int32_t data;
    b2Vec2 p;
    float angle;
};

struct FixtureMade {
    std::int32_t body;
    b2PolygonShape shape;
    b2FixtureDef def; // its shape and user data filled in when made
};

struct ChangeLog {
    std::vector<Change> changes;
    std::vector<b2BodyDef> bodies;
    std::vector<FixtureMade> fixtures;
    std::vector<b2PolygonShape> shapes;
    std::vector<b2AABB> boxes;
    void clear() {
        changes.clear();
        bodies.clear();
        fixtures.clear();
        shapes.clear();
        boxes.clear();
    }
};

// Box2D keeps a fixture's proxy beside the box it hands out: the proxy's id names the
// fat box in its tree.
int proxyId(const b2Fixture& f) { return reinterpret_cast<const b2FixtureProxy*>(&f.GetAABB(0))->proxyId; }

const b2AABB& fatBox(const b2World& w, const b2Fixture& f) {
    return w.GetContactManager().m_broadPhase.GetFatAABB(proxyId(f));
}

bool sameBox(const b2AABB& a, const b2AABB& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The float that the tree's margin takes to `target` (x - margin or x + margin).
float beforeMargin(float target, float sign) {
    const float r = b2_aabbExtension;
    float x = target - sign * r;
    for (int i = 0; i < 16; ++i) {
        const float y = x + sign * r;
        if (y == target) break;
        x = std::nextafter(x, y < target ? HUGE_VALF : -HUGE_VALF);
    }
    return x;
}

// Gives a proxy of the copy the fat box the match's proxy has, so that its tree finds the
// same pairs: a fat box remembers where its body last left it, which a new copy cannot.
void refatten(b2World& w, b2Fixture& f, const b2AABB& fat) {
    auto& broadPhase = const_cast<b2BroadPhase&>(w.GetContactManager().m_broadPhase);
    const int id = proxyId(f);
    const b2AABB& now = broadPhase.GetFatAABB(id);
    b2AABB away;
    away.lowerBound = b2Max(now.upperBound, fat.upperBound) + b2Vec2(1, 1);
    away.upperBound = away.lowerBound + b2Vec2(1, 1);
    broadPhase.MoveProxy(id, away, b2Vec2_zero);
    b2AABB tight;
    tight.lowerBound.Set(beforeMargin(fat.lowerBound.x, -1), beforeMargin(fat.lowerBound.y, -1));
    tight.upperBound.Set(beforeMargin(fat.upperBound.x, 1), beforeMargin(fat.upperBound.y, 1));
    broadPhase.MoveProxy(id, tight, b2Vec2_zero);
}

// A bare b2World that the changes are made to, set up as the game's adapter sets its own.
class Replica final : public b2ContactListener {
public:
    Replica() : world_(b2Vec2(0, 0)) {
        world_.SetAllowSleeping(false);
        world_.SetContinuousPhysics(false);
        world_.SetAutoClearForces(false);
        world_.SetContactListener(this);
        bodies_.reserve(1 << 16);
        fixtures_.reserve(1 << 17);
    }
    Replica(const Replica&) = delete;
    Replica& operator=(const Replica&) = delete;

    void apply(const Change& c, const ChangeLog& log) {
        switch (c.kind) {
        case Change::MakeBody:
            if (bodies_.size() <= size_t(c.target)) bodies_.resize(c.target + 1);
            bodies_[c.target] = world_.CreateBody(&log.bodies[c.data]);
            break;
        case Change::DropBody:
            world_.DestroyBody(bodies_[c.target]);
            bodies_[c.target] = nullptr;
            break;
        case Change::Enable:
            bodies_[c.target]->SetTransform(c.p, c.angle);
            bodies_[c.target]->SetEnabled(true);
            break;
        case Change::Disable:
            bodies_[c.target]->SetEnabled(false);
            break;
        case Change::Place:
            bodies_[c.target]->SetTransform(c.p, c.angle);
            break;
        case Change::MakeFixture: {
            const FixtureMade& made = log.fixtures[c.data];
            b2FixtureDef def = made.def;
            def.shape = &made.shape;
            def.userData.pointer = static_cast<std::uintptr_t>(c.target);
            if (fixtures_.size() <= size_t(c.target)) fixtures_.resize(c.target + 1);
            fixtures_[c.target] = bodies_[made.body]->CreateFixture(&def);
            break;
        }
        case Change::DropFixture:
            fixtures_[c.target]->GetBody()->DestroyFixture(fixtures_[c.target]);
            fixtures_[c.target] = nullptr;
            break;
        case Change::Reshape:
            *static_cast<b2PolygonShape*>(fixtures_[c.target]->GetShape()) = log.shapes[c.data];
            break;
        case Change::Refilter:
            fixtures_[c.target]->SetFilterData(c.filter);
            break;
        case Change::Resense:
            fixtures_[c.target]->SetSensor(c.sensor);
            break;
        case Change::Refatten:
            refatten(world_, *fixtures_[c.target], log.boxes[c.data]);
            break;
        }
    }
    void step() { world_.Step(0, 1, 1); }
    void BeginContact(b2Contact*) override { ++begins_; }

    [[nodiscard]] const b2World& world() const { return world_; }
    [[nodiscard]] b2Fixture* fixture(int i) const { return fixtures_[i]; }
    [[nodiscard]] long begins() const { return begins_; }

private:
    b2World world_;
    std::vector<b2Body*> bodies_;
    std::vector<b2Fixture*> fixtures_;
    long begins_ = 0;
};

// Watches the match's world right before each Box2D step, works out what changed
// since the last one (bodies and fixtures made or dropped, switched, placed, reshaped,
// refiltered) and logs it frame by frame. A shadow copy takes every change at once and
// is checked against the match (the fat boxes its tree holds, the contacts, which of
// them touch); the timed copy takes the same changes later, from the log, alone.
class WorldReplay final : public PhysicsWorld::Box2DWatcher {
public:
    struct Frame {
        size_t begin, end; // its changes in the log
        int contacts;      // the match's, right before its step
    };

    void bodySwitched(const b2Body& b) override {
        auto found = bodyIndex_.find(&b);
        if (found == bodyIndex_.end()) return; // made since the last step: the diff makes it as it is
        BodyState& s = bodyStates_[size_t(found->second)];
        s.enabled = b.IsEnabled();
        if (s.enabled) {
            s.p = b.GetPosition();
            s.angle = b.GetAngle();
            record({Change::Enable, false, {}, found->second, 0, s.p, s.angle});
        } else {
            record({Change::Disable, false, {}, found->second, 0, {}, 0});
        }
    }

    explicit WorldReplay(const PhysicsWorld& physics)
        : physics_(physics), fixturesMade_(physics.fixturesMade()) {}

    void beforeBox2DStep(const b2World& match) override {
        const size_t begin = frameBegin_;
        diff(match);
        for (const b2Body* b = match.GetBodyList(); b; b = b->GetNext()) {
            if (!b->IsEnabled()) continue;
            for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
                const b2AABB& fat = fatBox(match, *f);
                const auto known = fixtureIndex_.find(f);
                if (known == fixtureIndex_.end()) continue;
                const int index = known->second;
                if (sameBox(fat, fatBox(shadow_.world(), *shadow_.fixture(index)))) continue;
                log_.boxes.push_back(fat);
                record({Change::Refatten, false, {}, index, static_cast<int>(log_.boxes.size()) - 1, {}, 0});
                if (!sameBox(fat, fatBox(shadow_.world(), *shadow_.fixture(index)))) ++boxMisses_;
            }
        }
        const bool copying = !copied_;
        if (copying) {
            // The copy itself: made in the timed world at once, not replayed.
            for (size_t i = begin; i < log_.changes.size(); ++i)
                timed_.apply(log_.changes[i], log_);
            log_.clear();
            copied_ = true;
            changes_ = 0;
        } else {
            refattens_ += countKind(begin, Change::Refatten);
        }
        // Every fixture the adapter made shows up as a new one: none took the place of
        // one dropped in the same frame unseen.
        const std::uint64_t made = physics_.fixturesMade();
        if (made - fixturesMade_ != newFixtureCount_) ++madeMisses_;
        fixturesMade_ = made;
        newFixtureCount_ = 0;
        // A copy just made finds its pairs at its first step.
        if (!copying) check(match);
        frames_.push_back({std::min(begin, log_.changes.size()), log_.changes.size(),
                           copying ? -1 : match.GetContactCount()});
        frameBegin_ = log_.changes.size();
        shadow_.step();
    }

    // The next `frames` of the match, logged (the copy is made at the first).
    void record(ScaledMatch& match, int frames) {
        // Switches made since the last step stay: they belong to the next frame.
        if (!framesLeft() && timed_.begins() != shadow_.begins()) ++timedMisses_;
        log_.changes.erase(log_.changes.begin(), log_.changes.begin() + long(frameBegin_));
        log_.bodies.clear();
        log_.fixtures.clear();
        log_.shapes.clear();
        log_.boxes.clear();
        frameBegin_ = 0;
        frames_.clear();
        next_ = 0;
        for (int i = 0; i < frames; ++i)
            match.step();
    }
    [[nodiscard]] bool framesLeft() const { return next_ < frames_.size(); }
    // One logged frame in the timed copy: its changes, then the same step.
    void replayFrame() {
        const Frame& f = frames_[next_++];
        for (size_t i = f.begin; i < f.end; ++i)
            timed_.apply(log_.changes[i], log_);
        if (f.contacts >= 0 && timed_.world().GetContactCount() != f.contacts) ++timedMisses_;
        timed_.step();
        ++replayed_;
    }

    // Frames where the shadow's contacts (all of them, and which touch) were not the
    // match's; the same for the timed copy's count; fat boxes that would not copy.
    [[nodiscard]] long contactMisses() const { return contactMisses_; }
    [[nodiscard]] long timedMisses() const { return timedMisses_; }
    [[nodiscard]] long boxMisses() const { return boxMisses_; }
    [[nodiscard]] long madeMisses() const { return madeMisses_; }
    // The match holds a shape the copy cannot take (only boxes are copied).
    [[nodiscard]] bool unsupported() const { return unsupported_; }
    [[nodiscard]] double perFrame(long n) const { return checked_ ? double(n) / double(checked_) : 0; }
    [[nodiscard]] long changes() const { return changes_; }
    [[nodiscard]] long refattens() const { return refattens_; }
    [[nodiscard]] long contacts() const { return contactsSeen_; }
    [[nodiscard]] long touching() const { return touchingSeen_; }
    [[nodiscard]] long checked() const { return checked_; }
    [[nodiscard]] long begins() const { return shadow_.begins(); }

private:
    struct BodyState {
        const b2Body* match;
        bool enabled;
        b2Vec2 p;
        float angle;
        std::uint64_t seen;
        std::vector<int> fixtures;
    };
    struct FixtureState {
        const b2Fixture* match;
        int body;
        b2PolygonShape shape;
        b2Filter filter;
        bool sensor;
        std::uint64_t seen;
    };

    void record(const Change& c) {
        log_.changes.push_back(c);
        shadow_.apply(c, log_);
        if (c.kind != Change::Refatten) ++changes_;
    }
    long countKind(size_t begin, Change::Kind kind) const {
        return std::count_if(log_.changes.begin() + long(begin), log_.changes.end(),
                             [kind](const Change& c) { return c.kind == kind; });
    }

    static const b2PolygonShape* polygon(const b2Fixture& f) {
        return f.GetShape()->GetType() == b2Shape::e_polygon
                   ? static_cast<const b2PolygonShape*>(f.GetShape())
                   : nullptr;
    }
    static bool sameShape(const b2PolygonShape& a, const b2PolygonShape& b) {
        return a.m_count == b.m_count && a.m_radius == b.m_radius &&
               std::memcmp(&a.m_centroid, &b.m_centroid, sizeof a.m_centroid) == 0 &&
               std::memcmp(a.m_vertices, b.m_vertices, sizeof(b2Vec2) * size_t(a.m_count)) == 0 &&
               std::memcmp(a.m_normals, b.m_normals, sizeof(b2Vec2) * size_t(a.m_count)) == 0;
    }
    static bool sameFilter(const b2Filter& a, const b2Filter& b) {
        return a.categoryBits == b.categoryBits && a.maskBits == b.maskBits && a.groupIndex == b.groupIndex;
    }
    static bool samePlace(const b2Body& b, const BodyState& s) {
        const b2Vec2 p = b.GetPosition();
        const float a = b.GetAngle();
        return std::memcmp(&p, &s.p, sizeof p) == 0 && std::memcmp(&a, &s.angle, sizeof a) == 0;
    }

    int makeFixture(const b2Fixture& f, int body) {
        const b2PolygonShape* shape = polygon(f);
        if (!shape) unsupported_ = true;
        if (!shape) return -1;
        const int index = static_cast<int>(fixtureStates_.size());
        fixtureIndex_[&f] = index;
        fixtureStates_.push_back({&f, body, *shape, f.GetFilterData(), f.IsSensor(), epoch_});
        if (copied_) ++newFixtureCount_;
        FixtureMade made{body, *shape, {}};
        made.def.isSensor = f.IsSensor();
        made.def.density = f.GetDensity();
        made.def.friction = f.GetFriction();
        made.def.restitution = f.GetRestitution();
        made.def.restitutionThreshold = f.GetRestitutionThreshold();
        made.def.filter = f.GetFilterData();
        log_.fixtures.push_back(made);
        record({Change::MakeFixture, false, {}, index, static_cast<int>(log_.fixtures.size()) - 1, {}, 0});
        return index;
    }

    void makeBody(const b2Body& b) {
        const int index = static_cast<int>(bodyStates_.size());
        bodyIndex_[&b] = index;
        bodyStates_.push_back({&b, b.IsEnabled(), b.GetPosition(), b.GetAngle(), epoch_, {}});
        b2BodyDef def;
        def.type = b.GetType();
        def.position = b.GetPosition();
        def.angle = b.GetAngle();
        def.linearVelocity = b.GetLinearVelocity();
        def.angularVelocity = b.GetAngularVelocity();
        def.linearDamping = b.GetLinearDamping();
        def.angularDamping = b.GetAngularDamping();
        def.allowSleep = b.IsSleepingAllowed();
        def.awake = b.IsAwake();
        def.fixedRotation = b.IsFixedRotation();
        def.bullet = b.IsBullet();
        def.enabled = b.IsEnabled();
        def.gravityScale = b.GetGravityScale();
        log_.bodies.push_back(def);
        record({Change::MakeBody, false, {}, index, static_cast<int>(log_.bodies.size()) - 1, {}, 0});
        // Box2D puts a new fixture first in its body's list: made oldest first, they
        // stand in the copy's lists as in the match's.
        fixturesOf(b);
        for (auto it = scratchFixtures_.rbegin(); it != scratchFixtures_.rend(); ++it)
            if (const int fi = makeFixture(**it, index); fi >= 0)
                bodyStates_[size_t(index)].fixtures.push_back(fi);
    }

    void fixturesOf(const b2Body& b) {
        scratchFixtures_.clear();
        for (const b2Fixture* f = b.GetFixtureList(); f; f = f->GetNext())
            scratchFixtures_.push_back(f);
    }

    void update(const b2Body& b, int index) {
        BodyState& s = bodyStates_[size_t(index)];
        s.seen = epoch_;
        fixturesOf(b);
        // Fixtures gone first, then the body switched, then what changed on the fixtures
        // it keeps, new fixtures, and last the body placed: the adapter's own order.
        for (int fi : s.fixtures)
            fixtureStates_[size_t(fi)].seen = 0;
        bool reshaped = false;
        newFixtures_.clear();
        for (auto it = scratchFixtures_.rbegin(); it != scratchFixtures_.rend(); ++it) {
            const int fi = known(**it, index);
            if (fi < 0)
                newFixtures_.push_back(*it);
            else
                fixtureStates_[size_t(fi)].seen = epoch_;
        }
        std::erase_if(s.fixtures, [&](int fi) {
            if (fixtureStates_[size_t(fi)].seen == epoch_) return false;
            record({Change::DropFixture, false, {}, fi, 0, {}, 0});
            unmap(fi);
            return true;
        });
        const bool enabled = b.IsEnabled();
        const bool moved = !samePlace(b, s);
        s.p = b.GetPosition();
        s.angle = b.GetAngle();
        bool placed = false;
        if (s.enabled && !enabled) record({Change::Disable, false, {}, index, 0, {}, 0});
        if (!s.enabled && enabled) {
            record({Change::Enable, false, {}, index, 0, s.p, s.angle});
            placed = true;
        }
        s.enabled = enabled;
        for (auto it = scratchFixtures_.rbegin(); it != scratchFixtures_.rend(); ++it) {
            const int fi = known(**it, index);
            if (fi < 0 || std::find(newFixtures_.begin(), newFixtures_.end(), *it) != newFixtures_.end())
                continue;
            FixtureState& fs = fixtureStates_[size_t(fi)];
            const b2Fixture& f = **it;
            if (!sameFilter(f.GetFilterData(), fs.filter)) {
                fs.filter = f.GetFilterData();
                record({Change::Refilter, false, fs.filter, fi, 0, {}, 0});
                reshaped = true; // the adapter places a refiltered body where it is
            }
            if (f.IsSensor() != fs.sensor) {
                fs.sensor = f.IsSensor();
                record({Change::Resense, fs.sensor, {}, fi, 0, {}, 0});
            }
            const b2PolygonShape* shape = polygon(f);
            if (shape && !sameShape(*shape, fs.shape)) {
                fs.shape = *shape;
                log_.shapes.push_back(*shape);
                record({Change::Reshape, false, {}, fi, static_cast<int>(log_.shapes.size()) - 1, {}, 0});
                reshaped = true;
            }
        }
        for (const b2Fixture* f : newFixtures_)
            if (const int fi = makeFixture(*f, index); fi >= 0) s.fixtures.push_back(fi);
        if (enabled && !placed && (moved || reshaped))
            record({Change::Place, false, {}, index, 0, s.p, s.angle});
    }

    // The fixture's index, when it is one already known on this body (Box2D may hand a
    // dropped fixture's memory to a new one).
    int known(const b2Fixture& f, int body) const {
        auto found = fixtureIndex_.find(&f);
        return found != fixtureIndex_.end() && fixtureStates_[size_t(found->second)].body == body
                   ? found->second
                   : -1;
    }
    void unmap(int fi) {
        auto found = fixtureIndex_.find(fixtureStates_[size_t(fi)].match);
        if (found != fixtureIndex_.end() && found->second == fi) fixtureIndex_.erase(found);
    }

    void diff(const b2World& match) {
        ++epoch_;
        scratchBodies_.clear();
        for (const b2Body* b = match.GetBodyList(); b; b = b->GetNext())
            scratchBodies_.push_back(b);
        // Bodies gone: their fixtures go with them.
        for (const b2Body* b : scratchBodies_) {
            auto found = bodyIndex_.find(b);
            if (found != bodyIndex_.end()) bodyStates_[size_t(found->second)].seen = epoch_;
        }
        for (size_t i = 0; i < bodyStates_.size(); ++i) {
            BodyState& s = bodyStates_[i];
            if (!s.match || s.seen == epoch_) continue;
            record({Change::DropBody, false, {}, static_cast<int>(i), 0, {}, 0});
            for (int fi : s.fixtures)
                unmap(fi);
            bodyIndex_.erase(s.match);
            s.match = nullptr;
            s.fixtures.clear();
        }
        // Oldest first, as the copy's lists then stand as the match's.
        for (auto it = scratchBodies_.rbegin(); it != scratchBodies_.rend(); ++it) {
            auto found = bodyIndex_.find(*it);
            if (found == bodyIndex_.end())
                makeBody(**it);
            else
                update(**it, found->second);
        }
    }

    // A copy's fixture carries its index (Box2D hands out user data only to change it).
    static int copyIndex(const b2Fixture& f) {
        return static_cast<int>(const_cast<b2Fixture&>(f).GetUserData().pointer);
    }

    // The shadow, made and changed as the match was, holds the match's contacts: the
    // same pairs of fixtures, touching or not.
    void check(const b2World& match) {
        ++checked_;
        auto key = [](int a, int b, bool touching) {
            if (b < a) std::swap(a, b);
            return (std::uint64_t(std::uint32_t(a)) << 33) | (std::uint64_t(std::uint32_t(b)) << 1) |
                   std::uint64_t(touching);
        };
        matchKeys_.clear();
        shadowKeys_.clear();
        long touching = 0;
        for (const b2Contact* k = match.GetContactList(); k; k = k->GetNext()) {
            auto a = fixtureIndex_.find(k->GetFixtureA()), b = fixtureIndex_.find(k->GetFixtureB());
            if (a == fixtureIndex_.end() || b == fixtureIndex_.end()) continue;
            matchKeys_.push_back(key(a->second, b->second, k->IsTouching()));
            touching += k->IsTouching() ? 1 : 0;
        }
        for (const b2Contact* k = shadow_.world().GetContactList(); k; k = k->GetNext())
            shadowKeys_.push_back(
                key(copyIndex(*k->GetFixtureA()), copyIndex(*k->GetFixtureB()), k->IsTouching()));
        std::sort(matchKeys_.begin(), matchKeys_.end());
        std::sort(shadowKeys_.begin(), shadowKeys_.end());
        if (matchKeys_ != shadowKeys_) {
            ++contactMisses_;
            // VL_FLOOR_MISSES=1: the pairs of fixtures (and whether they touch) found on one
            // side only, for the first misses, on standard error.
            if (std::getenv("VL_FLOOR_MISSES") && contactMisses_ < 4) {
                std::vector<std::uint64_t> only;
                std::set_difference(matchKeys_.begin(), matchKeys_.end(), shadowKeys_.begin(),
                                    shadowKeys_.end(), std::back_inserter(only));
                for (auto k : only)
                    std::fprintf(stderr, "match only %d %d %d\n", int(k >> 33), int((k >> 1) & 0xffffffff),
                                 int(k & 1));
                only.clear();
                std::set_difference(shadowKeys_.begin(), shadowKeys_.end(), matchKeys_.begin(),
                                    matchKeys_.end(), std::back_inserter(only));
                for (auto k : only)
                    std::fprintf(stderr, "shadow only %d %d %d\n", int(k >> 33), int((k >> 1) & 0xffffffff),
                                 int(k & 1));
                std::fprintf(stderr, "frame %ld: %zu vs %zu\n", checked_, matchKeys_.size(),
                             shadowKeys_.size());
            }
        }
        contactsSeen_ += long(matchKeys_.size());
        touchingSeen_ += touching;
    }

    const PhysicsWorld& physics_;
    std::uint64_t fixturesMade_;
    std::uint64_t newFixtureCount_ = 0;
    long madeMisses_ = 0;
    bool unsupported_ = false;
    ChangeLog log_;
    std::vector<Frame> frames_;
    size_t next_ = 0;
    size_t frameBegin_ = 0; // where the frame under way begins in the log
    Replica shadow_, timed_;
    bool copied_ = false;
    std::uint64_t epoch_ = 0;
    std::vector<BodyState> bodyStates_;
    std::vector<FixtureState> fixtureStates_;
    std::unordered_map<const b2Body*, int> bodyIndex_;
    std::unordered_map<const b2Fixture*, int> fixtureIndex_;
    std::vector<const b2Body*> scratchBodies_;
    std::vector<const b2Fixture*> scratchFixtures_, newFixtures_;
    std::vector<std::uint64_t> matchKeys_, shadowKeys_;
    long contactMisses_ = 0, timedMisses_ = 0, boxMisses_ = 0;
    long changes_ = 0, refattens_ = 0, contactsSeen_ = 0, touchingSeen_ = 0, checked_ = 0, replayed_ = 0;
};

// The match's own world replayed bare over the frames the match was timed on: the copy
// is made LOG_FRAMES before the end of the same warm-up and replays that stretch
// untimed, so that its allocator and caches are as warm as the match's. Then the log
// is filled LOG_FRAMES at a time with timing paused (the match steps, watched), and
// only the copy's changes and steps are timed.
void BM_Box2DFloor(benchmark::State& state) {
    const int bots = static_cast<int>(state.range(0));
    ScaledMatch match(bots);
    if (!match.error().empty()) {
        state.SkipWithError(match.error().c_str());
        return;
    }
    for (int i = 0; i < WARM_UP_FRAMES - LOG_FRAMES; ++i)
        match.step();
    WorldReplay replay(match.physics());
    match.physics().watchBox2D(&replay);
    replay.record(match, LOG_FRAMES);
    while (replay.framesLeft())
        replay.replayFrame();
    const long changesBefore = replay.changes(), refattensBefore = replay.refattens();
    const long contactsBefore = replay.contacts(), touchingBefore = replay.touching();
    const long checkedBefore = replay.checked(), beginsBefore = replay.begins();
    for (auto _ : state) {
        if (!replay.framesLeft()) {
            state.PauseTiming();
            replay.record(match, LOG_FRAMES);
            state.ResumeTiming();
        }
        replay.replayFrame();
    }
    match.physics().watchBox2D(nullptr);
    if (replay.unsupported()) {
        state.SkipWithError("the match's world holds a shape other than a box");
        return;
    }
    const auto checked = static_cast<double>(std::max(1L, replay.checked() - checkedBefore));
    state.counters["changes/frame"] = double(replay.changes() - changesBefore) / checked;
    state.counters["refits/frame"] = double(replay.refattens() - refattensBefore) / checked;
    state.counters["contacts"] = double(replay.contacts() - contactsBefore) / checked;
    state.counters["touching"] = double(replay.touching() - touchingBefore) / checked;
    state.counters["begins"] = double(replay.begins() - beginsBefore) / checked;
    const long misses =
        replay.contactMisses() + replay.timedMisses() + replay.boxMisses() + replay.madeMisses();
    state.counters["misses"] = double(misses);
    if (std::getenv("VL_FLOOR_MISSES")) // what each check missed
        std::fprintf(stderr, "contacts %ld timed %ld boxes %ld made %ld\n", replay.contactMisses(),
                     replay.timedMisses(), replay.boxMisses(), replay.madeMisses());
    Census& c = censuses()[bots];
    c.floorMisses = misses;
    c.contacts = double(replay.contacts() - contactsBefore) / checked;
    c.begins = double(replay.begins() - beginsBefore) / checked;
}

// The console report as usual, then one table of the three sizes.
class TableReporter : public benchmark::ConsoleReporter {
public:
    TableReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/iterations:"));
            seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!table) return;
        std::printf("\nframe times in ms over the same frames; the ratio is the match over its floor, the\n"
                    "match's own Box2D world replayed bare; its contacts and contacts begun a frame,\n"
                    "and the frames where the copy's contacts were not the match's\n");
        std::printf("%6s %7s %7s %9s %9s %7s %10s %9s %7s\n", "bots", "pieces", "frames", "match", "floor",
                    "ratio", "contacts", "begun", "misses");
        for (const auto& [bots, census] : censuses()) {
            const double game = find("BM_MatchFrame", bots);
            const double floor = find("BM_Box2DFloor", bots);
            std::printf("%6d %7d %7lld %9.3f %9.3f %7.2f %10.0f %9.2f %7ld\n", bots, census.pieces,
                        static_cast<long long>(census.frames), game * 1e3, floor * 1e3,
                        floor > 0 ? game / floor : 0.0, census.contacts, census.begins, census.floorMisses);
        }
    }
    bool table = false; // printed after the last run

private:
    double find(const std::string& name, int bots) const {
        auto it = seconds_.find(name + "/" + std::to_string(bots));
        return it == seconds_.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> seconds_;
};

std::vector<int> botCounts(int& argc, char** argv) {
    std::vector<int> counts = {40, 400, 4000};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bots=", 7) != 0) continue;
        counts.clear();
        for (const char* p = argv[i] + 7; *p;) {
            char* end = nullptr;
            const long n = std::strtol(p, &end, 10);
            if (end == p || n < SceneConfig::MIN_BOTS || n > SceneConfig::MAX_BOTS) {
                std::fprintf(stderr, "--bots wants counts from %d to %d such as 40,400,4000\n",
                             SceneConfig::MIN_BOTS, SceneConfig::MAX_BOTS);
                std::exit(2);
            }
            counts.push_back(static_cast<int>(n));
            p = *end == ',' ? end + 1 : end;
        }
        for (int k = i; k + 1 < argc; ++k)
            argv[k] = argv[k + 1];
        --argc;
        --i;
    }
    return counts;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<int> counts = botCounts(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    // The matches first; then each floor over as many frames as its match was timed on.
    for (int bots : counts)
        benchmark::RegisterBenchmark("BM_MatchFrame", BM_MatchFrame)
            ->Arg(bots)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();
    for (int bots : counts) {
        const benchmark::IterationCount frames = censuses()[bots].frames;
        if (frames == 0) continue;
        benchmark::RegisterBenchmark("BM_Box2DFloor", BM_Box2DFloor)
            ->Arg(bots)
            ->Iterations(frames)
            ->Unit(benchmark::kMillisecond);
    }
    reporter.table = true;
    // A filter that leaves the floors out (as bench/frame-profile.sh's does) ends here.
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "all" ||
        std::regex_search("BM_Box2DFloor/40", std::regex(filter, std::regex::extended)))
        benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
