// The last match watched again as a player does it in a real window (SDL's offscreen
// driver): a match played, WATCH clicked on the records screen, the record caught up to
// the match's start and shown at 1x and at 4x, paused and closed. The watched match ends
// with the live one's records and transform hash; the stored values, the analytics file
// and the game service are as the live match left them.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchRecord.h"
#include "app/MatchRecorder.h"
#include "app/MatchStats.h"
#include "app/MatchWatch.h"
#include "app/Window.h"
#include "base/CameraFollow.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "hud/DeathCard.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/sdk/RecordingGameService.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"
#include "tests/support/WindowClicks.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

// The frame loops below are bounded in these units: 60 * 600 frames of 1/60 s are 600 seconds of
// game time, so a match that never ends fails a test instead of hanging it.
constexpr float DT = 1.0f / 60;

// Read in binary, so that two readings compare byte for byte. A file that can't be opened reads as
// an empty string, which is why a caller checks for emptiness before trusting a comparison.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

MatchRecords recordsIn(const KeyValueStore& prefs) {
    return {prefs.getInt(PrefKeys::LastKill), prefs.getInt(PrefKeys::LastScore),
            prefs.getInt(PrefKeys::LastSurviveTime)};
}

// What watchToEnd saw. The fields from records to submitted are filled while the watched match is
// over but still on show; if that moment never comes they keep their defaults.
struct Watched {
    MatchRecords records;
    std::uint64_t hash = 0;
    std::uint32_t firstDifferentStep = 0;
    std::size_t submitted = 0;
    int frames = 0;
    bool sawHud = false, sawVeil = false;
    bool sawKiller = false; // the camera on the knight that speared the player's
};

// A game window over a data folder named by the process id, so test processes running side by side
// don't share one. Two windows opened in the same process get the same folder, which the second
// test relies on.
struct InWindow {
    fs::path dir = fs::temp_directory_path() / ("vl-watch-" + std::to_string(::getpid()));
    std::unique_ptr<WindowGame> w;
    // Cleared when a later window is to find the files this one leaves behind.
    bool removeAtEnd = true;

    explicit InWindow(bool fresh = true) {
        // SDL reads this variable when its video starts, so it has to be set before the window is
        // opened.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (fresh) fs::remove_all(dir);
        WindowConfig config;
        config.software = true;
        GameOptions options;
        options.assetsDir = VL_ASSETS_DIR;
        options.dataDir = dir.string();
        options.seed = 77;
        std::string error;
        w = WindowGame::open(config, options, /*autopilot=*/false, error);
        // An ASSERT can't be used in a constructor, as it returns a value-less result from the
        // function; a failed open leaves w null and each test asserts on it before going on.
        EXPECT_TRUE(w) << error;
    }
    ~InWindow() {
        // The game goes first, while its data folder still exists. Input is a single shared object
        // that outlives the window, so it is reset to keep held input out of the next test.
        w.reset();
        Input::get().reset();
        if (removeAtEnd) fs::remove_all(dir);
    }
    Game& game() { return w->game(); }
    void frames(int n) {
        // A failed ASSERT leaves this function, not the test that called it.
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(w->frame(DT));
    }
    void push(SDL_Event e) {
        // The window id is written through the key member of the event union, so this helper suits
        // keyboard events; other kinds keep different fields at that place.
        e.key.windowID = SDL_GetWindowID(w->window().sdlWindow());
        SDL_PushEvent(&e);
    }
    // A left click at the button's centre, as SDL hands it to the game, then the frame it lands in.
    void click(const Button* b) {
        ASSERT_TRUE(b->gameObject()->activeInHierarchy()) << b->gameObject()->name() << " is not shown";
        test::pushClick(*b, w->window().sdlWindow());
        frames(1);
    }
    void key(SDL_Keycode k) {
        // Press and release are both queued before the frame runs, so one frame sees the whole
        // stroke and no key stays held.
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = k;
            push(e);
        }
        frames(1);
    }
    // Frames until the watched match ends, what it ended with taken in the frame it does.
    Watched watchToEnd(std::uint32_t matches) {
        Watched out;
        for (int i = 0; i < 60 * 600 && game().watching(); ++i) {
            if (!w->frame(DT)) break;
            ++out.frames;
            // The frame may itself have closed the watch. The game is then back on a fresh arena
            // with its match count at 0, so nothing of the watched match could be read from it.
            if (!game().watching()) break;
            const GameManager* gm = game().refs.gameManager;
            out.sawVeil = out.sawVeil || game().refs.watchVeil->activeInHierarchy();
            // The HUD counts as seen when the veil is off in the same frame; a HUD active beneath
            // the veil doesn't count.
            out.sawHud =
                out.sawHud || (gm->inGameScene->activeSelf() && !game().refs.watchVeil->activeSelf());
            const GameObject* target = game().refs.cameraFollow->target;
            out.sawKiller = out.sawKiller || (target && target != gm->player->gameObject());
            // This holds for as long as the watch stays in Over, so the values are taken again
            // each such frame and the last ones before it closes are kept.
            if (game().stats->matchesEnded >= matches && game().watch()->phase == MatchWatch::Phase::Over) {
                out.records = recordsIn(*game().prefs);
                out.hash = game().stats->transformHash;
                out.firstDifferentStep = game().recorder->firstDifferentStep;
                // The cast to a reference throws if the game runs on another kind of service,
                // which fails the test.
                out.submitted = dynamic_cast<RecordingGameService&>(*game().gameService).matches().size();
            }
        }
        return out;
    }
};

} // namespace

TEST(Watch, TheLastMatchPlaysBackAsItWasAndChangesNothing) {
    InWindow s;
    ASSERT_TRUE(s.w);
    Game& g = s.game();
    EXPECT_FALSE(g.refs.watchButton->gameObject()->activeSelf()) << "no match yet, nothing to watch";
    addAutopilot(g, 5);
    for (int i = 0; i < 60 * 600 && g.stats->matchesEnded < 1; ++i)
        ASSERT_TRUE(s.w->frame(DT));
    ASSERT_EQ(g.stats->matchesEnded, 1u);
    MatchRecord live;
    std::string error;
    ASSERT_TRUE(readMatchRecord(g.recorder->lastMatchRecord(), live, error)) << error;
    const MatchRecords liveRecords = recordsIn(*g.prefs);
    ASSERT_EQ(live.records, liveRecords);
    ASSERT_TRUE(g.recorder->finishWrites(5));
    s.frames(2);
    ASSERT_TRUE(g.refs.deathCard->card->activeInHierarchy());
    ASSERT_TRUE(g.refs.watchDeathButton->gameObject()->activeInHierarchy()) << "WATCH on the death card";
    EXPECT_FALSE(g.refs.watchButton->gameObject()->activeInHierarchy()) << "and only there";
    // Stored values are committed before prefs.db is read, and again before the comparison at the
    // end; otherwise a value written but not yet committed would be missed.
    g.commit();
    const std::string killer = g.refs.deathCard->report().killer;
    ASSERT_FALSE(killer.empty());
    const std::string storeBefore = readAll(s.dir / "prefs.db");
    const std::string analyticsBefore = readAll(s.dir / "analytics.jsonl");
    ASSERT_FALSE(storeBefore.empty());

    // At 1x, paused for a while on the way.
    s.click(g.refs.watchDeathButton);
    ASSERT_TRUE(g.watching());
    for (int i = 0; i < 600 && g.watch()->phase == MatchWatch::Phase::CatchingUp; ++i)
        s.frames(1);
    ASSERT_EQ(g.watch()->phase, MatchWatch::Phase::Showing);
    EXPECT_TRUE(g.refs.gameManager->inGameScene->activeSelf()) << "the HUD of the match";
    EXPECT_TRUE(g.refs.watchCloseButton->gameObject()->activeInHierarchy());
    s.frames(30);
    // The window left: the watched match waits, and the scene hears of no pause (the record's are its own).
    for (Uint8 what : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = SDL_GetWindowID(s.w->window().sdlWindow());
        SDL_PushEvent(&e);
        s.frames(1);
    }
    // Losing the focus paused the watch and regaining it did not resume it, so the button has to
    // be clicked.
    ASSERT_TRUE(g.watch()->paused);
    s.click(g.refs.watchPauseButton);
    ASSERT_FALSE(g.watch()->paused);
    s.frames(5);
    s.key(SDLK_SPACE);
    ASSERT_TRUE(g.watch()->paused);
    const std::uint32_t held = g.recorder->steps();
    s.frames(20);
    EXPECT_EQ(g.recorder->steps(), held) << "a pause holds the match";
    s.click(g.refs.watchPauseButton);
    EXPECT_FALSE(g.watch()->paused);
    s.frames(10);
    EXPECT_GT(g.recorder->steps(), held);
    // Frames are counted from here, so the catching up and the part already shown are not in
    // once.frames.
    const Watched once = s.watchToEnd(live.matchesEnded);
    EXPECT_EQ(once.firstDifferentStep, 0u);
    EXPECT_EQ(once.records, liveRecords);
    EXPECT_EQ(once.hash, live.transformHash);
    EXPECT_EQ(once.submitted, 0u);
    EXPECT_TRUE(once.sawHud);
    EXPECT_TRUE(once.sawKiller) << "the camera turns to the killer, as it did live";

    // The death card closed it: the records screen of a fresh open arena, nothing started.
    ASSERT_FALSE(g.watching());
    s.frames(2);
    EXPECT_TRUE(g.refs.gameManager->deadScene->activeSelf());
    EXPECT_FALSE(g.refs.gameManager->inGameScene->activeSelf());
    // The live match had brought this count to 1.
    EXPECT_EQ(g.stats->matchesEnded, 0u);
    EXPECT_EQ(recordsIn(*g.prefs), liveRecords);
    EXPECT_TRUE(g.refs.deathCard->card->activeInHierarchy()) << "the death told before the watch, told again";
    EXPECT_EQ(g.refs.deathCard->report().killer, killer);
    EXPECT_TRUE(g.refs.watchDeathButton->gameObject()->activeInHierarchy())
        << "the same match, to watch again";
    EXPECT_FALSE(g.refs.watchButton->gameObject()->activeInHierarchy());

    // At 4x: the same match in about a quarter of the frames.
    s.click(g.refs.watchDeathButton);
    ASSERT_TRUE(g.watching());
    s.key(SDLK_4);
    EXPECT_EQ(g.watch()->speed, 4);
    const Watched fast = s.watchToEnd(live.matchesEnded);
    EXPECT_EQ(fast.firstDifferentStep, 0u);
    EXPECT_EQ(fast.records, liveRecords);
    EXPECT_EQ(fast.hash, live.transformHash);
    // Half is allowed where a quarter is expected, leaving room for frames that don't shrink with
    // speed. If the first watch took 1200 frames, about 300 are expected here and up to 599 pass.
    EXPECT_LT(fast.frames * 2, once.frames);

    // The keys and the pad's buttons; Escape, and the pad's B, close a watch at once.
    s.frames(2);
    s.click(g.refs.watchDeathButton);
    ASSERT_TRUE(g.watching());
    s.frames(3);
    // One press and the speed and pause state expected after it.
    struct Press {
        SDL_Keycode key; // or, when 0, the pad's button
        Uint8 pad;
        int speed;
        bool paused;
    };
    // The rows run in order on one watch, each starting from the state the last one left: speed 2,
    // up to 4, back to 2, then 1, paused at 1, and running again at 1.
    const Press presses[] = {{SDLK_2, 0, 2, false},
                             {0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 4, false},
                             {0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 2, false},
                             {SDLK_1, 0, 1, false},
                             {0, SDL_CONTROLLER_BUTTON_A, 1, true},
                             {SDLK_SPACE, 0, 1, false}};
    for (const Press& p : presses) {
        if (p.key) {
            s.key(p.key);
        } else {
            // Pushed directly and not through push(), whose window id would land on the controller
            // event's own field for the device.
            SDL_Event e{};
            e.type = SDL_CONTROLLERBUTTONDOWN;
            e.cbutton.button = p.pad;
            e.cbutton.state = SDL_PRESSED;
            SDL_PushEvent(&e);
            s.frames(1);
        }
        ASSERT_TRUE(g.watching());
        EXPECT_EQ(g.watch()->speed, p.speed) << "after key " << p.key << ", pad button " << int(p.pad);
        EXPECT_EQ(g.watch()->paused, p.paused) << "after key " << p.key << ", pad button " << int(p.pad);
    }
    s.key(SDLK_ESCAPE);
    s.frames(1);
    EXPECT_FALSE(g.watching());
    s.frames(2);
    s.click(g.refs.watchDeathButton);
    ASSERT_TRUE(g.watching());
    SDL_Event b{};
    b.type = SDL_CONTROLLERBUTTONDOWN;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_B;
    b.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&b);
    s.frames(2);
    EXPECT_FALSE(g.watching());

    s.frames(2);
    g.commit();
    EXPECT_EQ(readAll(s.dir / "prefs.db"), storeBefore) << "watching wrote a stored value";
    EXPECT_EQ(readAll(s.dir / "analytics.jsonl"), analyticsBefore) << "watching sent an event";
}

// At start the newest match kept in the data folder is the one to watch; a damaged one is none.
TEST(Watch, TheNewestKeptMatchIsWatchedAtStartAndADamagedOneIsNot) {
    // Must be the same path InWindow builds, since the windows below open this folder without
    // clearing it.
    const fs::path dir = fs::temp_directory_path() / ("vl-watch-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    MatchRecord made;
    {
        // The match is made by a game without a window, in its own scope, so that game is gone
        // before a window opens the same folder.
        GameOptions options;
        options.assetsDir = VL_ASSETS_DIR;
        options.dataDir = dir.string();
        options.seed = 9;
        std::string error;
        auto game = Game::create(options, error);
        ASSERT_TRUE(game) << error;
        addAutopilot(*game, 3);
        for (int i = 0; i < 60 * 600 && game->stats->matchesEnded < 1; ++i)
            game->step(DT);
        ASSERT_TRUE(readMatchRecord(game->recorder->lastMatchRecord(), made, error)) << error;
        ASSERT_TRUE(game->recorder->finishWrites(5));
    }
    Input::get().reset();
    fs::path newest;
    // rfind with position 0 tests whether the name starts with "match-"; other files in the folder
    // are passed over.
    for (const auto& e : fs::directory_iterator(dir / "replays"))
        if (e.path().filename().string().rfind("match-", 0) == 0) newest = e.path();
    ASSERT_FALSE(newest.empty());
    {
        InWindow s(/*fresh=*/false);
        ASSERT_TRUE(s.w);
        Game& g = s.game();
        s.frames(2);
        ASSERT_TRUE(g.refs.watchButton->gameObject()->activeInHierarchy()) << "WATCH in the play row";
        s.click(g.refs.watchButton);
        ASSERT_TRUE(g.watching());
        s.key(SDLK_4);
        const Watched seen = s.watchToEnd(made.matchesEnded);
        EXPECT_EQ(seen.hash, made.transformHash);
        EXPECT_EQ(seen.records, made.records);
        EXPECT_EQ(seen.firstDifferentStep, 0u);
        // Set last, so that an ASSERT failing earlier in this block still lets the window remove
        // the folder.
        s.removeAtEnd = false;
    }
    // Cut short: no record, no WATCH.
    const std::string bytes = readAll(newest);
    // With more than 100 bytes, the half kept is at least 50: a record cut short, not an empty
    // file.
    ASSERT_GT(bytes.size(), 100u);
    // The stream is a temporary, closed at the end of this statement, so the shortened file is on
    // disk before the next window looks for it.
    std::ofstream(newest, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    InWindow s(/*fresh=*/false);
    ASSERT_TRUE(s.w);
    s.frames(2);
    EXPECT_FALSE(s.game().refs.watchButton->gameObject()->activeInHierarchy());
    EXPECT_FALSE(s.game().canWatch());
}
