// The whole game headless, on a real data folder: the autopilot plays matches through
// the play buttons; the records survive a relaunch; a damaged store is kept aside.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchStats.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "hud/LeaderboardScreen.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/ShareSheet.h"
#include "platform/store/KeyValueStore.h"
#include "platform/store/SqliteStore.h"
#include "platform/ui/UI.h"
#include "tests/support/GameLaunch.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, emptied on entry and removed on exit. The process id in its name
// keeps test programs running at the same time apart. Declare it before the game that uses it:
// locals are destroyed in reverse order, so the game closes its files before the folder is
// deleted.
struct DataDir {
    fs::path path;
    explicit DataDir(const char* name)
        : path(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
        // A run that died before its destructor may have left a folder under the same process id;
        // its records would spoil tests that expect an empty start.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~DataDir() { fs::remove_all(path); }
};

std::unique_ptr<Game> launch(const fs::path& dir, std::uint64_t seed) {
    return test::launchGame(seed, dir.string());
}

// Counts matching lines, not matches: a line holding the text twice adds one. A file that cannot
// be opened gives 0, so expecting 3 also shows that the file was written.
int countLines(const fs::path& file, const std::string& needle) {
    std::ifstream in(file);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find(needle) != std::string::npos;
    return n;
}

} // namespace

TEST(GameEndToEnd, MatchesEndInTheGameOverSequenceAndTheRecordsSurviveARelaunch) {
    DataDir dir("vl-e2e");
    // Declared outside the block so they outlive the first game and can be compared with the store
    // and with the relaunched screen.
    int lastScore = 0, lastKills = 0;
    {
        // The inner block destroys this game before its files are read and before a second game is
        // launched on the same folder.
        auto game = launch(dir.path, 11);
        ASSERT_TRUE(game);
        GameManager* gm = GameManager::Instance;
        auto* pilot = addAutopilot(*game, 3, 3);
        // 54,000 steps of 1/60 s, or 15 minutes of game time. The cap turns a match that never
        // ends into a failed assertion instead of a hang.
        const int maxFrames = 60 * 60 * 15;
        for (int i = 0; i < maxFrames && game->stats->matchesEnded < 3; ++i)
            game->step(1.0f / 60);
        ASSERT_EQ(game->stats->matchesEnded, 3u);
        EXPECT_EQ(pilot->matchesStarted, 3);
        EXPECT_GE(pilot->adsClosed, 1) << "the bigger starts showed advertisements, and each was closed";
        EXPECT_FALSE(game->heldStill());

        // Back on the records screen, with the bigger start offered.
        EXPECT_FALSE(game->refs.player->gameObject()->activeSelf());
        EXPECT_TRUE(gm->deadScene->activeSelf());
        EXPECT_FALSE(gm->inGameScene->activeSelf());
        EXPECT_TRUE(gm->startBiggerArea->activeSelf());
        EXPECT_FALSE(gm->defaultPlayButton->activeSelf());
        EXPECT_EQ(gm->playerDieTime, 0);
        lastScore = gm->playerScore;
        lastKills = gm->playerKillCount;
        EXPECT_EQ(gm->lastPlayerScoreText->text, std::to_string(lastScore));
        EXPECT_EQ(game->stats->poolProblems(), "");

        // The rankings button signs in, submits the stored bests, then shows them.
        game->refs.leaderboardButton->click();
        // The click alone is not expected to finish the work; the panel is checked after three
        // more frames.
        for (int i = 0; i < 3; ++i)
            game->step(1.0f / 60);
        LeaderboardScreen* ranks = game->refs.rankings;
        ASSERT_TRUE(ranks->panel->activeSelf());
        const int bestScore = game->prefs->getInt(PrefKeys::BestScore);
        // With a stored best of 120 the cell must read "1.  120", with two spaces after the full
        // stop.
        EXPECT_EQ(ranks->cells[0][0]->text, "1.  " + std::to_string(bestScore));
        EXPECT_EQ(ranks->cells[1][0]->text.back(), 's');
        // Input is reached through a shared accessor rather than through the game, so the
        // autopilot's last steering is cleared before the next launch.
        Input::get().setRawAxes(0, 0);
        Input::get().setEngineButton(false);
    }
    // The quotes are part of the search text, so a longer event name that merely contains this one
    // is not counted.
    EXPECT_EQ(countLines(dir.path / "analytics.jsonl", "\"GD_Score\""), 3);
    EXPECT_EQ(countLines(dir.path / "analytics.jsonl", "\"UI_Button_play\""), 3);

    {
        // Opens the file directly, so these values come from disk and not from anything the first
        // game held in memory.
        SqliteStore prefs((dir.path / "prefs.db").string());
        EXPECT_EQ(prefs.getInt(PrefKeys::LastScore), lastScore);
        EXPECT_EQ(prefs.getInt(PrefKeys::LastKill), lastKills);
        // The best may belong to an earlier match: scores of 50, 90 and 70 leave a last score of
        // 70 and a best of 90.
        EXPECT_GE(prefs.getInt(PrefKeys::BestScore), lastScore);
        EXPECT_EQ(prefs.getString(PrefKeys::PlayerName), "Vorlance io");
        EXPECT_EQ(prefs.getInt(PrefKeys::SessionCount), 1);
    }

    // No frame is stepped before the checks below, so the stored records must already be on the
    // screen when the launch returns.
    auto again = launch(dir.path, 12);
    ASSERT_TRUE(again);
    GameManager* gm = GameManager::Instance;
    EXPECT_EQ(gm->lastPlayerScoreText->text, std::to_string(lastScore));
    EXPECT_EQ(gm->lastSurviveTimeText->text.back(), 's');
    EXPECT_EQ(gm->deadSceneInputField->text(), "Vorlance io");
    EXPECT_TRUE(gm->defaultPlayButton->activeSelf()) << "a launch offers the default play button";
    // The cast also proves that the relaunched game runs on the SQLite store and not on another
    // kind of KeyValueStore.
    SqliteStore* prefs = dynamic_cast<SqliteStore*>(again->prefs.get());
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->getInt(PrefKeys::SessionCount), 2);
}

// The planted file is 4096 equal bytes, so it lacks the header SQLite requires. Its stream is a
// temporary, flushed and closed before the launch reads the file.
TEST(GameEndToEnd, ADamagedStoreIsKeptAsideAndTheGameStartsFresh) {
    DataDir dir("vl-damaged");
    { std::ofstream(dir.path / "prefs.db", std::ios::binary) << std::string(4096, '\x5a'); }
    auto game = launch(dir.path, 1);
    ASSERT_TRUE(game);
    EXPECT_EQ(GameManager::Instance->bestPlayerScoreText->text, "0");
    EXPECT_EQ(GameManager::Instance->bestSurviveTimeText->text, "0s");
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir.path)) {
        // A result of 0 means the name starts with this prefix; whatever follows the dash is left
        // open.
        if (e.path().filename().string().find("prefs.db.damaged-") == 0) {
            ++aside;
            EXPECT_EQ(fs::file_size(e.path()), 4096u) << "kept byte for byte";
        }
    }
    EXPECT_EQ(aside, 1);
    // Two seconds of game time show that the game keeps running on the replacement store.
    for (int i = 0; i < 120; ++i)
        game->step(1.0f / 60);
}

TEST(GameEndToEnd, SharingWritesTheRecordsScreenAsAPngAndHandsItToTheShareSheet) {
    DataDir dir("vl-share");
    auto game = launch(dir.path, 2);
    ASSERT_TRUE(game);
    RecordingShareSheet sheet;
    Services::setShareSheet(&sheet);
    GameManager* gm = GameManager::Instance;

    game->refs.shareButton->click(); // the records screen's SHARE opens the popup
    EXPECT_TRUE(gm->screenShotPopUp->activeSelf());
    EXPECT_FALSE(gm->deadScene->activeSelf());
    auto* shareShot = gm->screenShotPopUp->findChild("ShareShot")->getComponent<Button>();
    ASSERT_TRUE(shareShot);
    // Each round shares, steps one frame and reopens the popup for the next. The button pointer is
    // found once and reused, so closing the popup must not destroy its children.
    for (int round = 0; round < 2; ++round) {
        shareShot->click();
        EXPECT_FALSE(gm->screenShotPopUp->activeSelf()) << "closed in the same frame";
        EXPECT_TRUE(gm->deadScene->activeSelf());
        game->step(1.0f / 60);
        game->refs.shareButton->click();
    }
    // The sheet is a local object registered by address, so it is unregistered before it goes out
    // of scope.
    Services::setShareSheet(nullptr);

    // Fatal on a mismatch, because the lines below index both entries.
    ASSERT_EQ(sheet.shared.size(), 2u);
    const fs::path file = dir.path / "cache" / "shared img.png";
    EXPECT_EQ(sheet.shared[0].filePath, file.string());
    EXPECT_EQ(sheet.shared[1].filePath, file.string()) << "the second share overwrites the same file";
    EXPECT_EQ(sheet.shared[0].subject, "Play us game");
    EXPECT_EQ(sheet.shared[0].text, "Can you beat my score!");
    std::ifstream png(file, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    // A PNG file starts with a non-text byte followed by these three letters, hence the offset of
    // 1. The zeroed buffer makes a missing file fail the comparison.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

// A link at the screenshot's name is replaced by the new file, never written
// through, whether it points at someone's file or at nothing; the file appears
// whole (a temporary file renamed over the name) and nothing else is left.
TEST(GameEndToEnd, SharingReplacesALinkAtTheScreenshotNameWithoutFollowingIt) {
    DataDir dir("vl-share-link");
    auto game = launch(dir.path, 2);
    ASSERT_TRUE(game);
    GameManager* gm = GameManager::Instance;
    const fs::path shot = dir.path / "cache" / "shared img.png";
    const fs::path victim = dir.path / "victim.txt";
    const fs::path nowhere = dir.path / "nowhere.png";
    { std::ofstream(victim) << "keep me"; }
    for (const fs::path& target : {victim, nowhere}) {
        SCOPED_TRACE(target.string());
        // Does nothing in the first round; in the second it removes the PNG the first round wrote,
        // since a link cannot be created over an existing name.
        fs::remove(shot);
        fs::create_symlink(target, shot);
        // What a run killed between writing and renaming leaves behind.
        { std::ofstream(shot.parent_path() / "shared img.png.tmp-Ab12Cd") << "half a png"; }
        game->refs.shareButton->click();
        gm->screenShotPopUp->findChild("ShareShot")->getComponent<Button>()->click();
        game->step(1.0f / 60);

        // This looks at the name itself, whereas the stream and the permission query below would
        // follow a link. It has to pass before their results say anything about the new file.
        ASSERT_FALSE(fs::is_symlink(shot));
        std::ifstream png(shot, std::ios::binary);
        char magic[8] = {};
        png.read(magic, 8);
        EXPECT_EQ(std::string(magic + 1, 3), "PNG");
        EXPECT_EQ(fs::status(shot).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        std::vector<std::string> inCache;
        for (const auto& e : fs::directory_iterator(shot.parent_path()))
            inCache.push_back(e.path().filename().string());
        // The planted half-written file must be gone too, so a share also clears what an
        // interrupted one left.
        EXPECT_EQ(inCache, std::vector<std::string>{"shared img.png"}) << "no temporary file is left";
    }
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep me");
    EXPECT_FALSE(fs::exists(nowhere)) << "a dangling link's target is not created";
}

// The counters a game over stores keep their 32-bit kind: a score, a kill count
// or a kill total at the top of the range stays there instead of wrapping.
TEST(GameEndToEnd, RecordsHoldAtTheTopOfTheir32BitRange) {
    // The kill total is stored one below the top before the launch, so a match with two or more
    // kills would push a plain 32-bit sum past it.
    DataDir dir("vl-saturate");
    { SqliteStore((dir.path / "prefs.db").string()).setInt(PrefKeys::TotalKillCount, INT32_MAX - 1); }
    auto game = launch(dir.path, 4);
    ASSERT_TRUE(game);
    GameManager* gm = GameManager::Instance;
    addAutopilot(*game, 4, 1);
    Knight* player = game->refs.player;
    // Allows the autopilot one minute of game time, 3,600 steps, to start the match; the player
    // object is inactive until then.
    for (int i = 0; i < 60 * 60 && !player->gameObject()->activeSelf(); ++i)
        game->step(1.0f / 60);
    ASSERT_TRUE(player->gameObject()->activeSelf());

    // Set by hand because play would not get here: adding 10 to a score 2 below the top would
    // overshoot by 8. Only the player's score is set, so the manager's copy must be brought up to
    // date by the gains.
    player->score = INT32_MAX - 2;
    gm->playerKillCount = INT32_MAX;
    player->gainScore(10, false);
    player->gainBoostScore();
    EXPECT_EQ(player->score, INT32_MAX);
    EXPECT_EQ(gm->playerScore, INT32_MAX);
    EXPECT_EQ(gm->playerKillCount, INT32_MAX);

    // Up to five minutes of game time for the match to end, since the records are checked only
    // after the game over.
    for (int i = 0; i < 60 * 60 * 5 && game->stats->matchesEnded < 1; ++i)
        game->step(1.0f / 60);
    ASSERT_EQ(game->stats->matchesEnded, 1u);
    KeyValueStore& prefs = *game->prefs;
    EXPECT_EQ(prefs.getInt(PrefKeys::LastScore), INT32_MAX);
    EXPECT_EQ(prefs.getInt(PrefKeys::BestScore), INT32_MAX);
    EXPECT_EQ(prefs.getInt(PrefKeys::LastKill), INT32_MAX);
    EXPECT_EQ(prefs.getInt(PrefKeys::TotalKillCount), INT32_MAX);
    Input::get().setRawAxes(0, 0);
    Input::get().setEngineButton(false);
}
