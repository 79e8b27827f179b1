// The frame of the whole match headless at 40, 400 and 4,000 bots, beside a bare
// Box2D world holding the same bodies driven three ways: by Box2D itself (velocities
// and a real step), the way the game's adapter once drove it (each moved body placed,
// then a step of no time that only finds the contacts, one Box2D length per unit), and
// the way it drives it now: placed in Box2D lengths of a sixteenth of a unit, so that
// the margin round each proxy holds many frames of travel. The
// table at the end gives the ratios, so the cost of everything above the physics
// reads at a glance.
//
// Each size is the shipped scene with its bot count set ("bot.count"): the arena grows
// with the bots so that they stand as densely as the 40 of a real match, the pools and
// the starting pieces keep their proportion, and past the shipped nicknames every bot
// still bears a name of its own (the registry tells fighters apart by name).
//
//   match_scale_bench [--bots=40,400,4000] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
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

constexpr float kDt = 1.0f / 60;
// Long enough for every bot's tracking routines to have started (they wait up to 2 s),
// for the first deaths to have scattered their pieces, and for the crowd of pieces (and
// with it Box2D's contacts, whose blocks its allocator takes as they are first needed)
// to have passed its peak: at 4,000 bots about frame 600.
constexpr int kWarmUpFrames = 900;

// What the match held once warm, for the bare world to copy.
struct Census {
    int knights = 0;
    int pieces = 0;
    float halfSide = 0;
};
std::map<int, Census>& censuses() {
    static std::map<int, Census> c;
    return c;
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
        halfSide_ = 0.5f * cfg->arena.width();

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
    [[nodiscard]] float halfSide() const { return halfSide_; }
    void step() {
        service_.poll();
        scene_->step(kDt);
    }

private:
    MemoryStore store_;
    RecordingGameService service_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<RenderWorld> render_;
    std::string error_;
    float halfSide_ = 0;
};

void BM_MatchFrame(benchmark::State& state) {
    const int bots = static_cast<int>(state.range(0));
    ScaledMatch match(bots);
    if (!match.error().empty()) {
        state.SkipWithError(match.error().c_str());
        return;
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
        match.step();
    test::startCountingAllocations();
    for (auto _ : state)
        match.step();
    const long allocations = test::stopCountingAllocations();
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    Census c;
    c.knights = static_cast<int>(GameManager::Instance->knights.size());
    c.pieces = static_cast<int>(PoolManager::Instance->activeList.size());
    c.halfSide = match.halfSide();
    censuses()[bots] = c;
    state.counters["pieces"] = c.pieces;
}

// How the bare world is driven. Velocities: handed to Box2D, which integrates them and
// widens each moving proxy ahead of its motion. Placed: the game's way, its own
// integration and every moved body placed, then a step of no time that only finds the
// contacts. Placed, scaled: the same in the adapter's lengths (a sixteenth of a unit,
// the polygon skin scaled with them), so that Box2D's fixed margin round each proxy
// (0.1 of its lengths) holds some sixteen frames of a knight's travel.
enum class Drive { Velocities, Placed, PlacedScaled };

// The same bodies in a world of their own: knights with a hit box and a spear-tip
// sensor on one dynamic body, the pieces with one sensor each, sleep off as the
// game has it.
class BareWorld {
public:
    BareWorld(const Census& c, Drive drive)
        : world_(b2Vec2(0, 0)), half_(c.halfSide), drive_(drive),
          unit_(drive == Drive::PlacedScaled ? 0.0625f : 1) {
        world_.SetAllowSleeping(false);
        Random rng(9);
        for (int i = 0; i < c.knights; ++i) {
            b2Body* b = body(rng, 0);
            sensor(b, 0.45f, 0.45f, {0, 0}, 0);
            b2Fixture* tip = sensor(b, 0.27f, 0.16f, {-1.7f, 0}, 0);
            knights_.push_back({b, tip, rng.range(0.0f, 6.28f)});
        }
        for (int i = 0; i < c.pieces; ++i)
            sensor(body(rng, 3), 0.3f, 0.3f, {0, 0}, 0);
    }

    void step() {
        for (Knight& k : knights_) {
            steer(k);
            const b2Vec2 v = (kSpeed * unit_) * b2Vec2(std::cos(k.heading), std::sin(k.heading));
            if (drive_ == Drive::Velocities)
                k.body->SetLinearVelocity(v);
            else
                k.body->SetTransform(k.body->GetPosition() + kDt * v, 0);
        }
        if (drive_ == Drive::Velocities)
            world_.Step(kDt, 8, 3);
        else
            world_.Step(0, 1, 1);
    }

private:
    static constexpr float kSpeed = 6;
    struct Knight {
        b2Body* body;
        b2Fixture* tip;
        float heading;
    };

    b2Body* body(Random& rng, float damping) {
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(unit_ * rng.range(-half_, half_), unit_ * rng.range(-half_, half_));
        bd.fixedRotation = true;
        bd.linearDamping = damping;
        return world_.CreateBody(&bd);
    }
    b2Fixture* sensor(b2Body* b, float hx, float hy, b2Vec2 centre, float angle) const {
        b2PolygonShape shape;
        shape.SetAsBox(unit_ * hx, unit_ * hy, unit_ * centre, angle);
        shape.m_radius = unit_ * b2_polygonRadius;
        b2FixtureDef fd;
        fd.isSensor = true;
        fd.density = 1;
        fd.shape = &shape;
        return b->CreateFixture(&fd);
    }
    // A knight turns as it goes, its spear tip swinging with the heading (reshaped in
    // place, as the game's adapter does), and turns back at the walls.
    void steer(Knight& k) const {
        k.heading += 0.02f;
        const b2Vec2 p = k.body->GetPosition();
        if (std::fabs(p.x) > unit_ * half_ || std::fabs(p.y) > unit_ * half_)
            k.heading = std::atan2(-p.y, -p.x);
        auto* shape = static_cast<b2PolygonShape*>(k.tip->GetShape());
        shape->SetAsBox(unit_ * 0.27f, unit_ * 0.16f,
                        b2Vec2(-1.7f * unit_ * std::cos(k.heading), -1.7f * unit_ * std::sin(k.heading)),
                        k.heading);
        shape->m_radius = unit_ * b2_polygonRadius;
    }

    b2World world_;
    float half_;
    Drive drive_;
    float unit_; // Box2D lengths per game unit
    std::vector<Knight> knights_;
};

template <Drive kDrive> void BM_BareWorld(benchmark::State& state) {
    const int bots = static_cast<int>(state.range(0));
    auto it = censuses().find(bots);
    if (it == censuses().end()) {
        state.SkipWithError("the match at this size did not run first");
        return;
    }
    BareWorld world(it->second, kDrive);
    for (int i = 0; i < kWarmUpFrames; ++i)
        world.step();
    for (auto _ : state)
        world.step();
    state.counters["pieces"] = it->second.pieces;
}

// The console report as usual, then one table of the three sizes.
class TableReporter : public benchmark::ConsoleReporter {
public:
    TableReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nframe times in ms; a ratio is the match frame over that bare world\n");
        std::printf("%6s %7s %9s %11s %9s %9s %10s %10s %10s\n", "bots", "pieces", "match", "velocities",
                    "placed", "scaled", "ratio vel", "ratio plc", "ratio scl");
        auto ratio = [](double game, double bare) { return bare > 0 ? game / bare : 0.0; };
        for (const auto& [bots, census] : censuses()) {
            const double game = find("BM_MatchFrame", bots);
            const double vel = find("BM_BareWorld/velocities", bots);
            const double plc = find("BM_BareWorld/placed", bots);
            const double scl = find("BM_BareWorld/placed_scaled", bots);
            std::printf("%6d %7d %9.3f %11.3f %9.3f %9.3f %10.2f %10.2f %10.2f\n", bots, census.pieces,
                        game * 1e3, vel * 1e3, plc * 1e3, scl * 1e3, ratio(game, vel), ratio(game, plc),
                        ratio(game, scl));
        }
    }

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
    // Each size: the match first (it counts the pieces the bare worlds then hold).
    for (int bots : counts) {
        benchmark::RegisterBenchmark("BM_MatchFrame", BM_MatchFrame)
            ->Arg(bots)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BareWorld/velocities", BM_BareWorld<Drive::Velocities>)
            ->Arg(bots)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BareWorld/placed", BM_BareWorld<Drive::Placed>)
            ->Arg(bots)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_BareWorld/placed_scaled", BM_BareWorld<Drive::PlacedScaled>)
            ->Arg(bots)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
