// Match records played again through the real path: a headless autopilot run and a
// match played in a window (SDL's offscreen driver) replay headless to the same records
// and transform hash; a changed input is found at its frame and fighter; records are
// kept in the data folder and never written through a link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchRecord.h"
#include "app/MatchRecorder.h"
#include "app/MatchStats.h"
#include "app/Replay.h"
#include "app/Window.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/sdk/RecordingGameService.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

struct Played {
    std::string record;
    MatchRecords records;
    std::uint64_t hash = 0;
    std::uint64_t ended = 0;
};

// Steps `game` until `matches` have ended (bounded), and takes the last match's record.
template <typename Step> Played playMatches(Game& game, std::uint64_t matches, Step step) {
    for (int i = 0; i < 60 * 600 && game.stats->matchesEnded < matches; ++i)
        step();
    Played p;
    p.record = game.recorder->lastMatchRecord();
    p.records = {game.prefs->getInt(PrefKeys::LastKill), game.prefs->getInt(PrefKeys::LastScore),
                 game.prefs->getInt(PrefKeys::LastSurviveTime)};
    p.hash = game.stats->transformHash;
    p.ended = game.stats->matchesEnded;
    return p;
}

void expectReproduces(const Played& p) {
    ASSERT_FALSE(p.record.empty());
    ReplayOutcome out;
    std::string error;
    ASSERT_TRUE(replayRecord(p.record, VL_ASSETS_DIR, out, error)) << error;
    EXPECT_TRUE(out.reproduced) << out.line();
    EXPECT_TRUE(out.sameBuild);
    EXPECT_EQ(out.matchesEnded, p.ended);
    EXPECT_EQ(out.replayed, p.records);
    EXPECT_EQ(out.replayedHash, p.hash);
}

struct TempDir {
    fs::path path;
    explicit TempDir(const char* name)
        : path(fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A headless game of `seed` on the source tree's assets, storing nothing, on a screen of
// `w` by `h` pixels.
std::unique_ptr<Game> headlessGame(std::uint64_t seed, int w = 1280, int h = 720) {
    GameOptions options;
    options.assetsDir = VL_ASSETS_DIR;
    options.seed = seed;
    options.screenWidth = w;
    options.screenHeight = h;
    std::string error;
    auto game = Game::create(options, error);
    EXPECT_TRUE(game) << error;
    return game;
}

// `r` played back step by step in a game of its own (`r` must outlive it); `before` sees
// the game before its first step.
std::unique_ptr<Game> playedBack(const MatchRecord& r, const std::function<void(Game&)>& before = {}) {
    GameOptions options;
    options.assetsDir = VL_ASSETS_DIR;
    options.replay = &r;
    std::string error;
    auto game = Game::create(options, error);
    EXPECT_TRUE(game) << error;
    if (!game) return game;
    if (before) before(*game);
    for (const auto& run : r.stepRuns)
        for (std::uint32_t i = 0; i < run.count; ++i)
            game->step(run.dt);
    return game;
}

} // namespace

TEST(Replay, AHeadlessAutopilotRunReplaysToItsRecords) {
    Played p;
    {
        auto game = headlessGame(21);
        ASSERT_TRUE(game);
        addAutopilot(*game, 5);
        p = playMatches(*game, 2, [&] { game->step(1.0f / 60); });
        ASSERT_EQ(p.ended, 2u);
    }
    Input::get().reset();
    expectReproduces(p);
}

TEST(Replay, TheNameTypedOnTheRecordsScreenIsPlayedBack) {
    std::string bytes;
    {
        auto game = headlessGame(4);
        ASSERT_TRUE(game);
        addAutopilot(*game, 2);
        game->step(1.0f / 60);
        GameManager::Instance->deadSceneInputField->setText("Ada"); // typed between two steps
        bytes = playMatches(*game, 1, [&] { game->step(1.0f / 60); }).record;
    }
    Input::get().reset();
    MatchRecord r;
    std::string error;
    ASSERT_TRUE(readMatchRecord(bytes, r, error)) << error;
    auto game = playedBack(r);
    ASSERT_TRUE(game);
    EXPECT_EQ(GameManager::Instance->player->gameObject()->name(), "Ada");
    EXPECT_EQ(game->recorder->firstDifferentStep, 0u);
    EXPECT_EQ(game->stats->transformHash, r.transformHash);
    EXPECT_EQ(game->prefs->getString(PrefKeys::PlayerName), "Ada");
}

TEST(Replay, AMatchPlayedInAWindowReplaysHeadless) {
    Played p;
    {
        WindowConfig config;
        config.software = true;
        GameOptions options;
        options.assetsDir = VL_ASSETS_DIR;
        options.seed = 77;
        std::string error;
        auto w = WindowGame::open(config, options, /*autopilot=*/true, error);
        ASSERT_TRUE(w) << error;
        // The window's frames come late and early; its match steps on the fixed clock all the same.
        const float frames[] = {1.0f / 60, 1.0f / 60, 1.0f / 30, 1.0f / 120, 1.0f / 120, 0.05f, 0.0f, 0.3f};
        int i = 0;
        p = playMatches(w->game(), 1, [&] { ASSERT_TRUE(w->frame(frames[i++ % std::size(frames)])); });
        ASSERT_EQ(p.ended, 1u);
        // A frame may step on past the match's end: the hash is the one the live run had at it.
        MatchRecord r;
        ASSERT_TRUE(readMatchRecord(p.record, r, error)) << error;
        p.hash = r.transformHash;
    }
    Input::get().reset();
    expectReproduces(p);
}

// What the match reads as seen follows no screen: a match played on a phone held upright,
// turned sideways and back on the way, on a wide and a small screen, replays headless at
// the desktop's size.
TEST(Replay, AMatchPlayedOnScreensOfEveryShapeReplaysHeadless) {
    Played p;
    {
        auto game = headlessGame(33, 390, 844);
        ASSERT_TRUE(game);
        addAutopilot(*game, 9);
        const int shapes[][2] = {{390, 844}, {844, 390}, {2560, 1080}, {360, 640}};
        int frame = 0;
        p = playMatches(*game, 2, [&] {
            if (++frame % 240 == 0) {
                const int* s = shapes[(frame / 240) % std::size(shapes)];
                game->render->setScreenSize(s[0], s[1]);
            }
            game->step(1.0f / 60);
        });
        ASSERT_EQ(p.ended, 2u);
    }
    Input::get().reset();
    expectReproduces(p);
}

TEST(Replay, AChangedInputIsFoundAtItsFrameAndFighter) {
    Played p;
    {
        auto game = headlessGame(21);
        ASSERT_TRUE(game);
        addAutopilot(*game, 5);
        p = playMatches(*game, 2, [&] { game->step(1.0f / 60); });
    }
    Input::get().reset();
    MatchRecord r;
    std::string error;
    ASSERT_TRUE(readMatchRecord(p.record, r, error)) << error;
    // The player's control turned about from the middle of the record's reads on.
    std::uint64_t reads = 0;
    for (const auto& run : r.controlRuns)
        reads += run.count;
    ASSERT_GT(reads, 200u);
    r.controlBytes.clear();
    std::uint64_t seen = 0;
    for (const auto& run : r.controlRuns) {
        PlayerControl c = run.control;
        if (seen >= reads / 2)
            c = {static_cast<std::int8_t>(-c.horizontal), static_cast<std::int8_t>(-c.vertical), c.boost};
        record::putControlRun(r.controlBytes, c, run.count);
        seen += run.count;
    }
    ReplayOutcome out;
    ASSERT_TRUE(replayRecord(encodeMatchRecord(r), VL_ASSETS_DIR, out, error)) << error;
    EXPECT_FALSE(out.reproduced);
    EXPECT_GT(out.differentTo, 0u) << out.line();
    EXPECT_EQ(out.differentTo - out.differentFrom + 1, MatchRecord::WORLD_CHECK_STEPS);
    EXPECT_EQ(out.fighterName, "the player") << out.line();
    EXPECT_NE(out.line().find("differs first between frames"), std::string::npos) << out.line();

    // A control the run never reads: the record was made of other inputs.
    ASSERT_TRUE(readMatchRecord(p.record, r, error)) << error;
    ASSERT_LT(reads, r.steps);
    record::putControlRun(r.controlBytes, {}, 1);
    ASSERT_TRUE(replayRecord(encodeMatchRecord(r), VL_ASSETS_DIR, out, error)) << error;
    EXPECT_FALSE(out.reproduced);
    EXPECT_NE(out.problem.find("never read"), std::string::npos) << out.line();
}

TEST(Replay, RecordsAreKeptInTheDataFolderAndNeverThroughALink) {
    TempDir dir("vl-replay-keep");
    const fs::path replays = dir.path / "replays";
    const fs::path outside = dir.path / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "precious") << "not a record";

    // A link where the folder should be: nothing is written at its target.
    fs::create_directory_symlink(outside, replays);
    EXPECT_NE(keepMatchRecord(replays.string(), "match-1.vlr", "bytes", {1, 2, 3}), "");
    EXPECT_FALSE(fs::exists(outside / "match-1.vlr"));
    fs::remove(replays);

    // A link where a best record should be is replaced, its target untouched.
    fs::create_directories(replays);
    fs::create_symlink(outside / "precious", replays / "best-score.vlr");
    MatchRecord rec;
    rec.records = {1, 50, 3};
    const std::string bytes = encodeMatchRecord(rec);
    EXPECT_EQ(keepMatchRecord(replays.string(), "match-20270101-000000-0001.vlr", bytes, rec.records), "");
    EXPECT_EQ(readAll(outside / "precious"), "not a record");
    EXPECT_FALSE(fs::is_symlink(replays / "best-score.vlr"));
    EXPECT_EQ(readAll(replays / "best-score.vlr"), bytes);

    // The last few matches are kept, and a best record stays until beaten.
    MatchRecord worse = rec;
    worse.records = {0, 10, 1};
    for (int i = 2; i <= MatchRecorder::KEEP_LAST + 3; ++i) {
        const std::string name = "match-20270101-000000-000" + std::to_string(i) + ".vlr";
        EXPECT_EQ(keepMatchRecord(replays.string(), name, encodeMatchRecord(worse), worse.records), "");
    }
    int kept = 0;
    for (const auto& e : fs::directory_iterator(replays))
        kept += e.path().filename().string().rfind("match-", 0) == 0;
    EXPECT_EQ(kept, MatchRecorder::KEEP_LAST);
    EXPECT_FALSE(fs::exists(replays / "match-20270101-000000-0001.vlr"));
    EXPECT_EQ(readAll(replays / "best-score.vlr"), bytes);
}

// DAILY makes a fresh scene in the running game, and PLAY after the day's match another:
// each scene's run is a record of its own that replays, the day and the session's
// continuation included.
TEST(Replay, TheDaysArenaAndTheOpenArenaAfterItReplay) {
    Played daily, open;
    MatchRecord dailyHeader, openHeader;
    {
        auto game = headlessGame(3);
        ASSERT_TRUE(game);
        auto step = [&] { game->step(1.0f / 60); };
        step();
        game->refs.dailyButton->click(); // a tap between two steps
        step();                          // the day's scene, its match started
        ASSERT_FALSE(game->dailyDate().empty());
        addAutopilot(*game, 9);
        daily = playMatches(*game, 1, step);
        ASSERT_EQ(daily.ended, 1u);
        game->refs.playButton->click(); // back to the open arena
        step();
        ASSERT_TRUE(game->dailyDate().empty());
        addAutopilot(*game, 10);
        open = playMatches(*game, 1, step);
        ASSERT_EQ(open.ended, 1u);
        std::string error;
        ASSERT_TRUE(readMatchRecord(daily.record, dailyHeader, error)) << error;
        ASSERT_TRUE(readMatchRecord(open.record, openHeader, error)) << error;
    }
    Input::get().reset();
    EXPECT_FALSE(dailyHeader.dailyDate.empty());
    EXPECT_TRUE(dailyHeader.continuedSession);
    EXPECT_TRUE(openHeader.dailyDate.empty());
    EXPECT_TRUE(openHeader.continuedSession);
    expectReproduces(daily);
    expectReproduces(open);
}

// The game service gets each match's record once the step that ended it is in it, and a
// record played back hands nothing on.
TEST(Replay, EveryMatchsRecordReachesTheGameServiceWholeAndAPlaybackSendsNone) {
    std::vector<std::string> sent;
    std::vector<std::uint64_t> hashes;
    {
        auto game = headlessGame(12);
        ASSERT_TRUE(game);
        auto* service = dynamic_cast<RecordingGameService*>(game->gameService.get());
        ASSERT_TRUE(service);
        service->setAuthenticated(true);
        addAutopilot(*game, 3);
        for (std::uint64_t m = 1; m <= 2; ++m) {
            playMatches(*game, m, [&] { game->step(1.0f / 60); });
            hashes.push_back(game->stats->transformHash);
        }
        sent = service->matches();
    }
    Input::get().reset();
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ReplayOutcome out;
        std::string error;
        ASSERT_TRUE(replayRecord(sent[i], VL_ASSETS_DIR, out, error)) << error;
        EXPECT_TRUE(out.reproduced) << out.line();
        EXPECT_EQ(out.matchesEnded, i + 1);
        EXPECT_EQ(out.replayedHash, hashes[i]);
    }
    MatchRecord r;
    std::string error;
    ASSERT_TRUE(readMatchRecord(sent[1], r, error)) << error;
    RecordingGameService* service = nullptr;
    auto game = playedBack(r, [&](Game& g) {
        service = dynamic_cast<RecordingGameService*>(g.gameService.get());
        if (service) service->setAuthenticated(true); // signed in: only the playback holds it back
    });
    ASSERT_TRUE(game && service);
    EXPECT_EQ(game->stats->matchesEnded, 2u);
    EXPECT_TRUE(service->matches().empty());
}
