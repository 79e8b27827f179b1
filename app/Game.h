#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/GameAudio.h"
#include "app/SceneBuilder.h"
#include "platform/engine/Scene.h"

struct SDL_Renderer;

namespace vl {

class PhysicsWorld;
class DataFolder;
class KeyValueStore;
class LinkInbox;
class Analytics;
class GameService;
class MatchStats;
class RenderWorld;
class DesktopAds;
class DesktopTelemetry;
class HttpClient;

// The exit code of a game that finds its data folder held by another one.
inline constexpr int EXIT_DATA_FOLDER_IN_USE = 4;

struct GameOptions {
    std::string assetsDir; // holds scene.json and nickNames.txt
    std::string dataDir;   // everything the game stores; empty: nothing touches the disk
    // The data folder, already claimed (claimDataFolder); null: create() claims it.
    std::shared_ptr<DataFolder> folder;
    // Where settings.json is read (DeploymentSettings); empty: the data folder. The page's
    // comes from its own server, since no deployment can write into its storage.
    std::string settingsDir;
    std::uint64_t seed = 1;
    int botCount = 0; // bots the match fields instead of the scene file's "bot.count"; 0: the file's
    SDL_Renderer* renderer = nullptr;           // draw through it; null: the headless renderer
    int screenWidth = 1280, screenHeight = 720; // headless screen
    std::string appLink; // the address the game was opened with (--open-url), unchecked
    GameAudio::Start audio = GameAudio::Start::Never; // when the sound device opens
};

// The whole game without its window: the scene with its physics, the stored
// preferences, analytics and the local game service. The window adds rendering
// and real input on top; tests and headless runs use it as it is.
class Game {
public:
    // Builds and loads the scene; null with a message when a file is bad.
    static std::unique_ptr<Game> create(const GameOptions& options, std::string& error);
    ~Game();

    // One frame: the game service's results, the social network's answers and the
    // notifications that arrived, the scene's frame, which holds still (no game time
    // passes) while the advertisement covers the screen, then one commit of
    // everything the frame wrote to the store, so a frame's writes land together.
    void step(float dt);
    [[nodiscard]] bool heldStill() const;
    // Commits the store's writes now (the window calls it after a pause).
    void commit();

    // The data folder first: it is held until everything in it is closed.
    std::shared_ptr<DataFolder> folder;
    // Services next: they outlive the scene that uses them.
    std::unique_ptr<KeyValueStore> prefs;
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<GameService> gameService;
    std::unique_ptr<DesktopAds> ads; // null when the settings switch advertising off
    std::unique_ptr<DesktopTelemetry> telemetry;
    std::unique_ptr<HttpClient> http; // polled by the scene, before every frame
#ifndef __EMSCRIPTEN__
    std::unique_ptr<LinkInbox> links; // app links handed over by a second start on the folder
#endif
    std::unique_ptr<Scene> scene;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<RenderWorld> render;
    GameSceneRefs refs;
    MatchStats* stats = nullptr;
    GameAudio* audio = nullptr;
    SceneConfig config;

    // The window is in the background: a link handed over waits for the return to it.
    bool inBackground = false;

private:
    Game() = default;
    void prepareNames();
    void receiveLinks();
};

// Claims `dir` for this run (DataFolder::claim: created 0700, locked) and starts
// the log file in it. Returns 0, or the exit code to stop with after showing
// `error` (EXIT_DATA_FOLDER_IN_USE when another game holds the folder).
[[nodiscard]] int claimDataFolder(const std::string& dir, std::shared_ptr<DataFolder>& out,
                                  std::string& error);

// Where the game looks for its assets when none are named: next to the binary,
// then the source tree it was built from.
std::string defaultAssetsDir(const char* argv0);

} // namespace vl
