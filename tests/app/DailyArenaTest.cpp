// The daily arena as a player meets it in a real window (SDL's offscreen driver): DAILY
// clicked on the records screen plays the day of the UTC clock in a fresh scene, its
// match begun at once and drawn as the headless game of that day draws it; after the
// match the records screen holds the day's bests beside the all-time ones and offers
// DAILY again or PLAY, back to the open arena. The day's bests start anew each day.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MatchStats.h"
#include "app/Window.h"
#include "base/DailyArena.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "match/DailyRecords.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/DesktopTelemetry.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"
#include "tests/support/GameLaunch.h"
#include "tests/support/WindowClicks.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

constexpr float DT = 1.0f / 60;
constexpr double MARCH_14_NOON = 1805025600; // 2027-03-14 12:00 UTC
constexpr double MARCH_15 = 1805068800;      // 2027-03-15 00:00 UTC

// What the day's draws give: every bot's name, colour and place once the match began.
struct Draws {
    // Compared exactly, floats and order included, so two sets match only when both are taken
    // equally many frames into their matches.
    std::vector<std::string> names;
    std::vector<Vec3> places;
    std::vector<Color> colours;
    bool operator==(const Draws&) const = default;
};

Draws drawsOf(const Game& g) {
    Draws d;
    for (const GameObject* bot : g.refs.gameManager->knights) {
        d.names.push_back(bot->name());
        d.places.push_back(bot->position());
        d.colours.push_back(bot->getComponent<Knight>()->knightColor);
    }
    return d;
}

// One window game on a folder of its own with a clock the test sets by hand. The folder starts
// empty, so the first records read are those of a new player.
struct InWindow {
    fs::path dir = fs::temp_directory_path() / ("vl-daily-" + std::to_string(::getpid()));
    ManualClock clock;
    std::unique_ptr<WindowGame> w;

    InWindow() {
        // SDL reads the driver's name when its video starts, so it is set before the window opens.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        fs::remove_all(dir);
        clock.now = MARCH_14_NOON;
        // The clock is in place before the game is created, so nothing in the game sees the
        // machine's real date.
        Services::setLocalClock(&clock);
        WindowConfig config;
        config.software = true;
        GameOptions options;
        options.assetsDir = VL_ASSETS_DIR;
        options.dataDir = dir.string();
        // The first test expects this seed again once PLAY leads back to the open arena.
        options.seed = 3;
        std::string error;
        w = WindowGame::open(config, options, /*autopilot=*/false, error);
        // A constructor cannot hold a fatal gtest assertion, so the test checks w itself before it
        // uses the game.
        EXPECT_TRUE(w) << error;
    }
    ~InWindow() {
        // The game goes first: it may use the clock and the folder until it is destroyed.
        w.reset();
        Services::setLocalClock(nullptr);
        fs::remove_all(dir);
    }
    Game& game() { return w->game(); }
    GameManager& gm() { return *game().refs.gameManager; }
    KeyValueStore& prefs() { return *game().prefs; }
    void frames(int n) {
        // A failed ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(w->frame(DT));
    }
    // A left click at the button's centre, as SDL hands it to the game, then the frame it lands in.
    void click(const Button* b) {
        // Catches a step of the test that reaches for a button the current screen does not offer.
        ASSERT_TRUE(b->gameObject()->activeInHierarchy()) << b->gameObject()->name() << " is not shown";
        test::pushClick(*b, w->window().sdlWindow());
        frames(1);
    }
    // The player's match ends with these records, as its knight's death ends it.
    void die(int kills, int score, float seconds) {
        // The results are in place before the routine that ends the match starts. It runs on the
        // player's own component, and the two frames let it store the records and fill in the
        // screen.
        GameManager& m = gm();
        m.playerKillCount = kills;
        m.playerScore = score;
        m.playerDieTime = seconds;
        m.player->startRoutine(m.getDeadSceneCoroutine());
        frames(2);
    }
    [[nodiscard]] bool inMatch() {
        return gm().inGameScene->activeSelf() && gm().player->gameObject()->activeSelf();
    }
    // The texts as the player sees them, checked apart from the stored numbers that stored()
    // reads.
    std::vector<std::string> today() {
        const DailyRecords& d = *game().refs.dailyRecords;
        return {d.killText->text, d.scoreText->text, d.timeText->text};
    }
    // Values come back in the order of the keys, which for both lists below is kills, score, time.
    std::vector<int> stored(std::initializer_list<const char*> keys) {
        std::vector<int> v;
        for (const char* k : keys)
            v.push_back(prefs().getInt(k));
        return v;
    }
};

// At namespace scope the array behind an initializer_list lives as long as the list, so these can
// be passed by value at any time.
const std::initializer_list<const char*> DAILY = {PrefKeys::DailyBestKill, PrefKeys::DailyBestScore,
                                                  PrefKeys::DailyBestSurviveTime};
const std::initializer_list<const char*> ALL_TIME = {PrefKeys::BestKill, PrefKeys::BestScore,
                                                     PrefKeys::BestSurviveTime};

} // namespace

// One session goes from a daily match to the same day again, then to the open arena and on to the
// next day, and each step builds on the records left by the one before. The first day's draws are
// kept outside the inner block, to be compared with a headless game once the window is closed.
TEST(DailyArena, TheButtonPlaysTheDayFromItsStartAndTheRecordsKeepItsBestsApart) {
    Draws clicked, clickedAgain;
    {
        InWindow s;
        ASSERT_TRUE(s.w);
        s.gm().CloseTutorial(); // read once, it stays closed in every scene after
        s.frames(30);
        EXPECT_EQ(s.today(), (std::vector<std::string>{"0", "0", "0s"}));
        // The counts are taken before the first change of arena and compared again after three
        // scenes have come and gone.
        const int sessions = s.prefs().getInt(PrefKeys::SessionCount);
        const int appSessions = s.prefs().getInt(PrefKeys::AppSessionCount);
        const int activations = s.game().telemetry->social->activations();
        // A counter stuck at 0 would make the later comparison pass without proving anything.
        ASSERT_GT(activations, 0);

        s.click(s.game().refs.dailyButton);
        EXPECT_EQ(s.game().dailyDate(), "2027-03-14");
        EXPECT_EQ(s.game().sceneSeed(), DailyArena::seed("2027-03-14"));
        // click() runs exactly one frame, so a count of 1 shows that the scene was replaced and
        // not merely reset.
        EXPECT_EQ(s.game().stats->frames, 1u) << "a fresh scene, one frame old";
        EXPECT_TRUE(s.inMatch()) << "the day's match begins at once";
        clicked = drawsOf(s.game());
        EXPECT_EQ(clicked.names.size(), 40u);

        // The first results on an empty store become the day's bests and the all-time ones alike;
        // 33.5 s is kept as 33.
        s.die(4, 120, 33.5f);
        EXPECT_TRUE(s.gm().deadScene->activeSelf());
        EXPECT_TRUE(s.gm().defaultPlayButton->activeSelf())
            << "PLAY and DAILY, no head start on the day's arena";
        EXPECT_FALSE(s.gm().startBiggerArea->activeSelf());
        EXPECT_EQ(s.today(), (std::vector<std::string>{"4", "120", "33s"}));
        EXPECT_EQ(s.stored(DAILY), (std::vector<int>{4, 120, 33}));
        EXPECT_EQ(s.prefs().getString(PrefKeys::DailyDate), "2027-03-14");
        EXPECT_EQ(s.stored(ALL_TIME), (std::vector<int>{4, 120, 33})) << "a daily match is a match too";

        // DAILY again: the same day's arena anew, the same draws.
        s.click(s.game().refs.dailyButton);
        EXPECT_EQ(s.game().stats->frames, 1u);
        EXPECT_TRUE(s.inMatch());
        clickedAgain = drawsOf(s.game());
        EXPECT_TRUE(clickedAgain == clicked) << "one day, one arena";
        // Each best is judged alone: 6 kills beat 4, while 50 points and 10 s fall short of 120
        // and 33.
        s.die(6, 50, 10.0f);
        EXPECT_EQ(s.stored(DAILY), (std::vector<int>{6, 120, 33})) << "only a better result is a new best";
        EXPECT_EQ(s.today(), (std::vector<std::string>{"6", "120", "33s"}));

        // PLAY after a daily match: the open arena, anew, its match begun at once.
        s.click(s.game().refs.playButton);
        EXPECT_EQ(s.game().dailyDate(), "");
        EXPECT_EQ(s.game().sceneSeed(), 3u) << "the open arena's own seed";
        EXPECT_EQ(s.game().stats->frames, 1u);
        EXPECT_TRUE(s.inMatch());
        EXPECT_FALSE(drawsOf(s.game()) == clicked);
        // 9 kills would beat the day's 6, so a day's best still at 6 shows that an open match is
        // not counted there. The all-time best does move to 9.
        s.die(9, 10, 5.0f);
        EXPECT_EQ(s.stored(DAILY), (std::vector<int>{6, 120, 33})) << "an open match leaves the day's bests";
        EXPECT_EQ(s.stored(ALL_TIME), (std::vector<int>{9, 120, 33}));
        EXPECT_TRUE(s.gm().startBiggerArea->activeSelf()) << "the open arena offers its head start again";
        EXPECT_EQ(s.prefs().getInt(PrefKeys::SessionCount), sessions) << "a changed arena is no new session";
        EXPECT_EQ(s.prefs().getInt(PrefKeys::AppSessionCount), appSessions);
        EXPECT_EQ(s.game().telemetry->social->activations(), activations)
            << "nor a new activation of the app";

        // The next day the records screen starts the day's bests at 0, and DAILY plays that day.
        s.clock.now = MARCH_15 + 60;
        // The open match ended with the head start on offer, so that is closed before DAILY is
        // clicked.
        s.gm().CloseStartBigger();
        s.frames(1);
        s.click(s.game().refs.dailyButton);
        EXPECT_EQ(s.game().dailyDate(), "2027-03-15");
        EXPECT_FALSE(drawsOf(s.game()) == clicked) << "another day, another arena";
        EXPECT_EQ(s.today(), (std::vector<std::string>{"0", "0", "0s"}));
        // These results are lower than all of the day before's, 6, 120 and 33, so they can be
        // stored only if the new day really began at 0.
        s.die(1, 2, 3.0f);
        EXPECT_EQ(s.stored(DAILY), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(s.prefs().getString(PrefKeys::DailyDate), "2027-03-15");
        EXPECT_EQ(s.stored(ALL_TIME), (std::vector<int>{9, 120, 33}));
    }
    // The headless game of that day draws the same arena.
    GameOptions options;
    // No seed is given here, while the window had 3, so equal draws show that the date alone
    // decides the day's arena.
    options.assetsDir = VL_ASSETS_DIR;
    options.dailyDate = "2027-03-14";
    std::string error;
    auto headless = Game::create(options, error);
    ASSERT_TRUE(headless) << error;
    // One step, to match the single frame the window had run when its draws were taken.
    headless->step(DT);
    EXPECT_TRUE(headless->refs.gameManager->inGameScene->activeSelf());
    EXPECT_TRUE(drawsOf(*headless) == clicked) << "the window's day and the headless day differ";
}

// Each case plants stored values, plays the same match of 3 kills, 40 points and 12 s, and checks
// which of the planted values still count.
TEST(DailyArena, StoredDayBestsThatAreNotTheDaysStartAnew) {
    struct Case {
        const char* what;
        std::function<void(KeyValueStore&)> stored;
        std::vector<int> after; // the day's bests after a match of 3 kills, 40 points, 12 s
    };
    const Case cases[] = {
        {"nothing stored", [](KeyValueStore&) {}, {3, 40, 12}},
        {"the same day's, partly better",
         [](KeyValueStore& p) {
             p.setString(PrefKeys::DailyDate, "2027-03-14");
             // The day matches, so the better of each pair stays: 5 kills over 3, 40 points over
             // 20, and 12 s on a tie.
             p.setInt(PrefKeys::DailyBestKill, 5);
             p.setInt(PrefKeys::DailyBestScore, 20);
             p.setInt(PrefKeys::DailyBestSurviveTime, 12);
         },
         {5, 40, 12}},
        {"yesterday's",
         [](KeyValueStore& p) {
             // All three are higher than the match's results and would win if the date were not
             // compared.
             p.setString(PrefKeys::DailyDate, "2027-03-13");
             p.setInt(PrefKeys::DailyBestKill, 50);
             p.setInt(PrefKeys::DailyBestScore, 900);
             p.setInt(PrefKeys::DailyBestSurviveTime, 99);
         },
         {3, 40, 12}},
        {"a day that is none",
         [](KeyValueStore& p) {
             // The newline makes this no date, although the rest is today's; a comparison of the
             // first ten characters alone would keep the 900.
             p.setString(PrefKeys::DailyDate, "2027-03-14\n");
             p.setInt(PrefKeys::DailyBestScore, 900);
         },
         {3, 40, 12}},
        {"a day stored as a number",
         [](KeyValueStore& p) {
             // The digits spell the right day, but a number under this key does not count as a
             // date.
             p.setInt(PrefKeys::DailyDate, 20270314);
             p.setInt(PrefKeys::DailyBestScore, 900);
         },
         {3, 40, 12}},
        {"negative bests",
         [](KeyValueStore& p) {
             // Here the day is right and the values are not: two are negative and one is text, and
             // each gives way to the match's result.
             p.setString(PrefKeys::DailyDate, "2027-03-14");
             p.setInt(PrefKeys::DailyBestKill, -7);
             p.setInt(PrefKeys::DailyBestScore, INT32_MIN);
             p.setString(PrefKeys::DailyBestSurviveTime, "lots");
         },
         {3, 40, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameOptions options;
        options.assetsDir = VL_ASSETS_DIR;
        options.dailyDate = "2027-03-14";
        std::string error;
        auto g = Game::create(options, error);
        ASSERT_TRUE(g) << error;
        KeyValueStore& p = *g->prefs;
        // Planted after the game is created but before its first step, the step in which the daily
        // match begins.
        c.stored(p);
        // The expected all-time bests are the same in every case: 40 beats 35, 8 kills stand
        // against 3, and the time, with none set, becomes 12. A day's planted value that leaked
        // into them would show.
        p.setInt(PrefKeys::BestScore, 35); // all-time bests beaten in part
        p.setInt(PrefKeys::BestKill, 8);
        g->step(DT);
        GameManager& m = *g->refs.gameManager;
        ASSERT_TRUE(m.inGameScene->activeSelf());
        m.playerKillCount = 3;
        m.playerScore = 40;
        // Seconds are cut, not rounded, so 12.9 counts as 12.
        m.playerDieTime = 12.9f;
        m.player->startRoutine(m.getDeadSceneCoroutine());
        g->step(DT);
        EXPECT_EQ(p.getString(PrefKeys::DailyDate), "2027-03-14");
        EXPECT_EQ((std::vector<int>{p.getInt(PrefKeys::DailyBestKill), p.getInt(PrefKeys::DailyBestScore),
                                    p.getInt(PrefKeys::DailyBestSurviveTime)}),
                  c.after);
        EXPECT_EQ(g->refs.dailyRecords->scoreText->text, std::to_string(c.after[1]));
        EXPECT_EQ((std::vector<int>{p.getInt(PrefKeys::BestKill), p.getInt(PrefKeys::BestScore),
                                    p.getInt(PrefKeys::BestSurviveTime)}),
                  (std::vector<int>{8, 40, 12}));
    }
}

TEST(DailyArena, TheDayIsTheUtcDateOfTheClock) {
    // Times outside the calendar are held at its ends: -1 gives the first day and not 1969-12-31,
    // 1e300 gives the last day of 9999, and NaN falls back to the first day. MARCH_15 - 1 and
    // MARCH_15 lie on either side of a midnight, and 951782400 is the leap day of a century year.
    struct Case {
        double seconds;
        const char* day;
    } cases[] = {{0, "1970-01-01"},           {-1, "1970-01-01"},        {MARCH_15 - 1, "2027-03-14"},
                 {MARCH_15, "2027-03-15"},    {951782400, "2000-02-29"}, {1e300, "9999-12-31"},
                 {std::nan(""), "1970-01-01"}};
    for (const Case& c : cases) {
        EXPECT_EQ(DailyArena::dateAt(c.seconds), c.day) << c.seconds;
        EXPECT_TRUE(DailyArena::isDate(c.day));
    }
    EXPECT_NE(DailyArena::seed("2027-03-14"), DailyArena::seed("2027-03-15"));
    // Below 2^53 a double holds each whole number exactly, so such a seed is not changed by
    // passing through one.
    EXPECT_LT(DailyArena::seed("2027-03-14"), 1ull << 53);
}

// Three launches share one folder: the first stores bests, the second shows them, and the third
// meets a store edited in between.
TEST(DailyArena, TheDaysBestsOutlastARelaunchAndAStoredValueOfTheWrongKindIsNone) {
    const fs::path dir = fs::temp_directory_path() / ("vl-daily-store-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    auto launch = [&] {
        GameOptions options;
        options.assetsDir = VL_ASSETS_DIR;
        options.dataDir = dir.string();
        options.dailyDate = "2027-03-14";
        std::string error;
        auto g = Game::create(options, error);
        // A lambda that returns a value cannot use a fatal assertion, so each caller asserts on
        // the result.
        EXPECT_TRUE(g) << error;
        return g;
    };
    {
        // The block destroys this game before the next one opens the same store.
        auto g = launch();
        ASSERT_TRUE(g);
        g->step(DT);
        GameManager& m = *g->refs.gameManager;
        m.playerKillCount = 2;
        m.playerScore = 70;
        m.playerDieTime = 21;
        m.player->startRoutine(m.getDeadSceneCoroutine());
        g->step(DT);
    }
    {
        auto g = launch();
        ASSERT_TRUE(g);
        g->step(DT);
        const DailyRecords& d = *g->refs.dailyRecords;
        EXPECT_EQ((std::vector<std::string>{d.killText->text, d.scoreText->text, d.timeText->text}),
                  (std::vector<std::string>{"2", "70", "21s"}));
    }
    // A day written as a number and a best as text, as another program might leave them.
    sqlite3* db = nullptr;
    // The store is edited directly while no game has it open. SQLITE_OK also comes back when an
    // UPDATE matches no row, but then the kills checked below would still read 2.
    ASSERT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE prefs SET value = 20270314 WHERE key = 'DailyDate';"
                           "UPDATE prefs SET value = 'lots' WHERE key = 'DailyBestScore';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    {
        auto g = launch();
        ASSERT_TRUE(g);
        g->step(DT);
        // The stored 2 kills were not touched; they show as 0 because the day they belong to can
        // no longer be read.
        EXPECT_EQ(g->refs.dailyRecords->killText->text, "0") << "no day, no day's bests";
        GameManager& m = *g->refs.gameManager;
        m.playerKillCount = 1;
        m.playerScore = 5;
        m.playerDieTime = 2;
        m.player->startRoutine(m.getDeadSceneCoroutine());
        g->step(DT);
        EXPECT_EQ(g->prefs->getString(PrefKeys::DailyDate), "2027-03-14");
        // With the old day gone, 5 points are enough for the day's best, though the all-time 70 is
        // far higher.
        EXPECT_EQ(g->prefs->getInt(PrefKeys::DailyBestScore), 5);
        EXPECT_EQ(g->prefs->getInt(PrefKeys::BestScore), 70) << "the all-time best stands";
    }
    fs::remove_all(dir);
}
