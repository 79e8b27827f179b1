#pragma once

// The game scene as the app builds it, with a small bot pool and a fixed frame time,
// so that fighter and steering tests drive the real components frame by frame.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/SceneBuilder.h"
#include "app/SceneConfig.h"
#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "fighters/CollisionManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/sdk/RecordingAnalytics.h"
#include "platform/sdk/Services.h"
#include "platform/store/MemoryStore.h"
#include "platform/ui/UI.h"
#include "steering/Brain.h"
#include "steering/PlayerController.h"

namespace vl::testing {

inline constexpr float DT = 1.0f / 60;

struct ArenaOptions {
    std::uint64_t seed = 1;
    int bots = 3;         // size of the knight pool: the match fields this many bots
    int pieces = 120;     // size of the piece pool
    float halfSize = 50;  // arena bounds are -halfSize..halfSize on both axes
    bool physics = false; // without it nothing moves unless a test moves it
    int controllerType = 0;
    float initialRotateSpeed = 6;
};

inline SceneConfig arenaConfig(const ArenaOptions& o) {
    SceneConfig c;
    c.arena = Arena{-o.halfSize, o.halfSize, -o.halfSize, o.halfSize};
    c.initialMoveSpeed = 7;
    c.initialSpearSize = 1;
    c.initialRotateSpeed = o.initialRotateSpeed;
    c.maxSpearSize = 10;
    c.moveSpeedDivider = 2.5f;
    c.rotateSpeedDivider = 3;
    c.controllerType = o.controllerType;
    c.initialZoomFactor = 10;
    c.colors = {Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1}, Color{1, 1, 0, 1}};
    c.knightPoolSize = o.bots;
    c.piecePool(BOOST_PIECE)->size = o.pieces;
    c.movementDecisionRate = 1.5f;
    c.difficulty = AIDifficulty::Normal;
    c.piece.damping = 3;
    return c;
}

inline std::string botNames() {
    std::string names;
    for (int i = 0; i < 60; ++i)
        names += "Bot" + std::to_string(i) + "\n";
    return names;
}

class ArenaScene {
public:
    explicit ArenaScene(const ArenaOptions& o = {}) : ArenaScene(o, arenaConfig(o)) {}
    // A scene of a config the test has changed from arenaConfig(o).
    ArenaScene(const ArenaOptions& o, SceneConfig c) : options(o), config(std::move(c)) {
        Services::setPrefs(&prefs);
        Services::setAnalytics(&analytics);
        Services::setGameService(nullptr);
        resetInput();
        scene = std::make_unique<Scene>(o.seed);
        if (o.physics) physics = std::make_unique<PhysicsWorld>(*scene);
        refs = buildGameScene(*scene, config, botNames());
        scene->load();
    }
    ~ArenaScene() {
        physics.reset();
        scene.reset();
        resetInput();
        Services::setGameService(nullptr);
        Services::setAnalytics(nullptr);
        Services::setPrefs(nullptr);
    }
    ArenaScene(const ArenaScene&) = delete;
    ArenaScene& operator=(const ArenaScene&) = delete;

    static void resetInput() {
        Input& in = Input::get();
        in.registerJoystick(nullptr);
        in.registerBoostButton(nullptr);
        in.setRawAxes(0, 0);
        in.setEngineButton(false);
        in.pointerRelease(in.pointerPosition());
        in.beginFrame();
        in.beginFrame();
    }

    // One frame. Input fed before the call is this frame's; its edges end with the frame.
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene->step(DT);
            Input::get().beginFrame();
        }
    }
    void stepSeconds(float seconds) { step(static_cast<int>(seconds / DT + 0.5f)); }

    GameManager& gm() const { return *refs.gameManager; }
    PoolManager& pool() const { return *refs.poolManager; }
    Knight& player() const { return *refs.player; }
    PlayerController& pc() const { return *refs.playerController; }
    int botCount() const { return static_cast<int>(gm().knights.size()); }
    Knight& bot(int i) const { return *gm().knights[static_cast<size_t>(i)]->getComponent<Knight>(); }
    static Brain& brainOf(Knight& k) { return *k.gameObject()->getComponent<Brain>(); }
    static CollisionManager& contactsOf(Knight& k) {
        return *k.gameObject()->getComponent<CollisionManager>();
    }
    // The collider of a knight's spear tip, as another knight's body meets it.
    static Collider& spearOf(Knight& k) { return *k.spear->getComponent<BoxCollider2D>(); }
    static Collider& colliderOf(GameObject* o) { return *o->getComponent<BoxCollider2D>(); }

    void startMatch() { player().gameObject()->setActive(true); }

    // Every piece back to the pool, so that a test lays out its own.
    void clearPieces() {
        while (!pool().activeList.empty())
            pool().Despawn(pool().activeList.back());
    }
    GameObject* spawnPiece(Vec2 at) {
        return pool().Spawn(BOOST_PIECE, Vec3{at.x, at.y, 1}, Quat::identity());
    }

    ArenaOptions options;
    SceneConfig config;
    MemoryStore prefs;
    RecordingAnalytics analytics;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<PhysicsWorld> physics;
    GameSceneRefs refs;
};

inline void place(Knight& k, Vec2 at) { k.gameObject()->setPosition(Vec3{at.x, at.y, 0}); }
inline void place(GameObject* o, Vec2 at) { o->setPosition(Vec3{at.x, at.y, o->position().z}); }

} // namespace vl::testing
