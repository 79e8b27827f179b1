#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/GameAudio.h"
#include "app/MatchWatch.h"
#include "app/SceneBuilder.h"
#include "app/Settings.h"
#include "platform/engine/Scene.h"

struct SDL_Renderer;

namespace vl {

class PhysicsWorld;
class DataFolder;
class KeyValueStore;
class LinkInbox;
class Analytics;
class GameService;
class HttpGameService;
class MatchStats;
class RenderWorld;
class DesktopAds;
class DesktopTelemetry;
class HttpClient;
class MatchRecorder;
struct MatchRecord;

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
    // The daily arena of that day ("YYYY-MM-DD", UTC; DailyArena::isDate): its seed
    // (DailyArena::seed) instead of `seed`, and its match started after the first frame.
    // Empty: the open arena.
    std::string dailyDate;
    // Plays this record back (it must outlive the game): its seed, bots, stored values
    // and settings replace the ones above, and nothing touches the disk.
    const MatchRecord* replay = nullptr;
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

    // The records screen's DAILY (the day's arena, `date`) and, after a daily match,
    // PLAY (the open arena, empty `date`): a fresh scene, its match started after its
    // first frame, so every player meets the day's arena from its start. Done at the
    // start of the next step, or by the window, which rebuilds its UI around it.
    void changeArena(const std::string& date);
    [[nodiscard]] bool arenaChangePending() const { return arenaPending_; }
    // The pending change now: records committed, the old scene gone, the new one loaded.
    void rebuildScene();
    // The day this scene plays; empty: the open arena.
    [[nodiscard]] const std::string& dailyDate() const { return options_.dailyDate; }
    // The seed this scene was made with: the day's (DailyArena::seed) in a daily scene.
    [[nodiscard]] std::uint64_t sceneSeed() const { return sceneSeed_; }

    // The records screen's WATCH: the last match played back in a scene of its own, with
    // stand-ins for the stored values, the analytics and the game service (MatchWatch),
    // caught up unseen to the last match's start and then shown. Done at the start of the
    // next frame, as a changed arena is. The last match is the current scene's, else the
    // one kept from an earlier scene (the newest in the data folder at start).
    [[nodiscard]] bool canWatch() const;
    void watchLastMatch();
    // CLOSE, Escape or the watched match's end: back to the records screen of a fresh
    // open arena, no match started, the game's own services back.
    void stopWatching();
    [[nodiscard]] bool watching() const { return watch_ != nullptr; }
    [[nodiscard]] MatchWatch* watch() { return watch_.get(); }
    [[nodiscard]] const MatchWatch* watch() const { return watch_.get(); }
    void setWatchSpeed(int speed);
    void toggleWatchPause();
    // One frame of watching, `elapsed` seconds after the last: a slice of the catching up,
    // or the shown match's steps at its speed (none while paused). True when it stepped
    // the scene; the last step drawn.
    bool watchFrame(float elapsed);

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
    MatchRecorder* recorder = nullptr; // the run from the scene's start, or a record played back
    HttpGameService* online = nullptr; // the game service when it is the project's own server
    std::uint64_t assetsHash = 0;      // of the scene file and the names the run was built from
    SceneConfig config;

    // The window is in the background: a link handed over waits for the return to it.
    bool inBackground = false;

private:
    GameOptions options_;
    std::string nickNames_;
    DeploymentSettings settings_;
    bool arenaPending_ = false;
    std::string pendingDate_;
    std::uint64_t sceneSeed_ = 1;
    bool startMatch_ = false;       // after the next step: a daily or changed arena's match
    bool continuedSession_ = false; // the scene is a changed arena, in the app's session
    enum class Change { Arena, Watch, Leave };
    Change change_ = Change::Arena;
    std::unique_ptr<MatchWatch> watch_;
    std::string keptRecord_; // the last match of an earlier scene
    std::string watchBytes_; // the record being watched
    bool watchOffered_ = false;
    std::string watchProblem_;

    Game() = default;
    // The scene with its systems, the services that reach into it, and its loading.
    void buildScene();
    void wireArenaButtons();
    void wireWatchControls();
    void offerWatch();
    void findKeptRecord();
    void useStandIns();
    void restoreServices();
    bool watchStep();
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
