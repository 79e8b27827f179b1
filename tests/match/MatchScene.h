/*
 * Builds the real game scene around in-memory services and runs it frame by frame on demand, so a
 * test decides when time passes. Constructing a MatchScene only registers the services; launch()
 * then builds and loads the scene, step() advances it, and close() or the destructor takes it
 * down. The Services slots are global, so keep one MatchScene alive at a time.
 */
#pragma once

// The whole game scene on a headless clock with in-memory services, for the match
// manager's tests.

#include <memory>
#include <string>
#include <vector>

#include "app/SceneBuilder.h"
#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/Scene.h"
#include "platform/physics/Physics.h"
#include "platform/sdk/RecordingAnalytics.h"
#include "platform/sdk/RecordingGameService.h"
#include "platform/sdk/Services.h"
#include "platform/store/MemoryStore.h"
#include "services/SocialPlatformsManager.h"

namespace vl::test {

// One frame in seconds: step(60) plays about one second of game time.
inline constexpr float DT = 1.0f / 60;

inline SceneConfig matchConfig() {
    SceneConfig c;
    c.arena = Arena{-50, 50, -40, 40};
    c.initialMoveSpeed = 7;
    c.initialSpearSize = 1;
    c.initialRotateSpeed = 6;
    c.maxSpearSize = 10;
    c.moveSpeedDivider = 2.5f;
    c.rotateSpeedDivider = 3;
    c.initialZoomFactor = 10;
    c.colors = {Color{0.9f, 0.6f, 0, 1}, Color{0.3f, 0.7f, 0.9f, 1}, Color{0, 0.6f, 0.45f, 1}};
    c.knightPoolSize = 40;
    c.piecePool(BOOST_PIECE)->size = 600;
    return c;
}

// "Name00" .. as many as asked, one a line, with the line ends a hand-edited file has.
inline std::string nickNames(int count) {
    // For a count of 4 the text is Name00\r\nName01\n\nName02\rName03\r\n, so the \n\n leaves an
    // empty line for the reader to cope with.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Name" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        text += (i % 3 == 0) ? "\r\n" : (i % 3 == 1 ? "\n\n" : "\r");
    }
    return text;
}

class MatchScene {
public:
    MemoryStore store;
    RecordingAnalytics analytics;
    RecordingGameService service;
    // config, names and seed are read by launch(), so a test changes them before calling it.
    SceneConfig config = matchConfig();
    std::string names = nickNames(40);
    std::uint64_t seed = 21;

    std::unique_ptr<Scene> scene;
    std::unique_ptr<PhysicsWorld> physics;
    GameSceneRefs refs;
    GameManager* gm = nullptr;

    MatchScene() {
        Services::setPrefs(&store);
        Services::setAnalytics(&analytics);
        Services::setGameService(&service);
    }
    ~MatchScene() {
        // The scene goes while the services are still registered, so anything its teardown calls
        // still finds them.
        close();
        Services::setGameService(nullptr);
        Services::setAnalytics(nullptr);
        Services::setPrefs(nullptr);
    }
    // Services holds the addresses of this object's members, which a copy would not share.
    MatchScene(const MatchScene&) = delete;
    MatchScene& operator=(const MatchScene&) = delete;

    // Builds and loads the scene: the records screen with 40 bots behind it.
    void launch() {
        // Launching again replaces the scene but keeps store, analytics and service with their
        // contents.
        close();
        scene = std::make_unique<Scene>(seed);
        physics = std::make_unique<PhysicsWorld>(*scene);
        refs = buildGameScene(*scene, config, names);
        // Filled in before load(), so code run by loading already sees the ids.
        refs.social->settings = {"board.score", "board.time", "board.kills"};
        gm = refs.gameManager;
        scene->load();
    }
    void close() {
        // The world was built on a reference to the scene, so it goes first.
        physics.reset();
        scene.reset();
        gm = nullptr;
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // Polled first, so the frame sees whatever the poll delivers.
            service.poll();
            scene->step(DT);
        }
    }

    // Needs a launched scene: gm is null before launch() and after close().
    [[nodiscard]] Knight* bot(size_t i) const { return gm->knights[i]->getComponent<Knight>(); }
    [[nodiscard]] GameObject* playerObject() const { return refs.player->gameObject(); }
};

} // namespace vl::test
