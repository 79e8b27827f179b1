// The built game started as a player or a script starts it, on a real data
// folder: killed at random moments, started twice on one folder, given links
// and read-only files in its folder, and left to play for a while. What it
// stores is read back through SQLite itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/store/TestSupport.h"
#include "tests/support/GameProcess.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::Clock;
using test::GameOver;
using test::GameProcess;
using test::StoreView;

// The sanitizer build plays about eight times slower: it runs the same checks
// over fewer rounds, so the whole test command stays short.
#ifdef VL_SANITIZED
constexpr bool SLOW_BUILD = true;
#else
constexpr bool SLOW_BUILD = false;
#endif

// A headless autopilot run that goes on until it is stopped.
std::vector<std::string> endlessRun(const fs::path& data, int seed) {
    return {"--headless", "--autopilot",        "--matches",  "100000000",
            "--seed",     std::to_string(seed), "--data-dir", data.string()};
}

bool printedGameOvers(const std::string& out, std::size_t n) { return test::gameOvers(out).size() >= n; }

// Waits until the game has begun its n-th game over, seen as its first analytics
// event in the file past `offset` (what earlier runs wrote), then a few random
// microseconds more: a kill then lands in
// the middle of the sequence, around the frame's commit, or just after it.
bool waitForGameOverStart(GameProcess& game, const fs::path& analytics, std::uintmax_t offset, std::size_t n,
                          std::mt19937& rng, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    std::size_t seen = 0;
    std::string tail;
    while (seen < n) {
        if (Clock::now() > deadline) return false;
        game.drain();
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(analytics, ec);
        if (!ec && size < offset) offset = size; // a half line from the last kill was cut off
        std::ifstream in(analytics, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset += fresh.size();
        tail += fresh;
        for (std::size_t at; (at = tail.find("GD_playSessionTime")) != std::string::npos;) {
            ++seen;
            tail.erase(0, at + 1);
        }
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
        if (fresh.empty()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 1000));
    return true;
}

// The stored records a game over touches, and the rule it follows: the kill total
// grows by the match's kills (held at the 32-bit top), the last records are the
// match's, a best rises only when beaten.
struct Records {
    long long total = 0, lastKill = 0, lastScore = 0, lastSeconds = 0, bestKill = 0, bestScore = 0,
              bestSeconds = 0;

    static Records of(const StoreView& s) {
        return {s.integer("TotalKillCount"),  s.integer("LastKill"), s.integer("LastScore"),
                s.integer("LastSurviveTime"), s.integer("BestKill"), s.integer("BestScore"),
                s.integer("BestSurviveTime")};
    }
    Records after(const GameOver& g) const {
        Records r = *this;
        r.total = std::min<long long>(total + g.kills, 2147483647);
        r.lastKill = g.kills;
        r.lastScore = g.score;
        r.lastSeconds = g.seconds;
        r.bestKill = std::max(bestKill, g.kills);
        r.bestScore = std::max(bestScore, g.score);
        r.bestSeconds = std::max(bestSeconds, g.seconds);
        return r;
    }
    GameOver last() const { return {lastKill, lastScore, lastSeconds}; }
    bool operator==(const Records&) const = default;
    std::string text() const {
        return "total " + std::to_string(total) + ", last " + std::to_string(lastKill) + "/" +
               std::to_string(lastScore) + "/" + std::to_string(lastSeconds) + ", best " +
               std::to_string(bestKill) + "/" + std::to_string(bestScore) + "/" + std::to_string(bestSeconds);
    }
};

// The records a run of game overs leaves, starting from `before`.
Records recordsAfter(const std::vector<GameOver>& ended, Records before = {}) {
    for (const GameOver& g : ended)
        before = before.after(g);
    return before;
}

// A healthy store holding exactly the records of the printed game overs.
void expectStoreHolds(const StoreView& s, const std::vector<GameOver>& ended) {
    const Records expected = recordsAfter(ended);
    EXPECT_EQ(s.integrity, "ok");
    EXPECT_EQ(Records::of(s), expected) << Records::of(s).text() << " vs " << expected.text();
}

// The kill can land after a game over was committed but before its line went
// out: then the file holds one complete game over more than was printed.
bool wholeGameOvers(const Records& stored, const Records& printed) {
    return stored == printed || stored == printed.after(stored.last());
}

// ---------------------------------------------------------------------------

// SIGKILL at random moments: during start-up, in mid-match, around game overs.
// Each time the store is opened again as the game would open it, checked by
// SQLite, and compared with the game overs the game printed before it died.
TEST(GameProcess, KilledAtRandomMomentsItNeverLosesOrSplitsAGameOver) {
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    const std::string db = (data / "prefs.db").string();
    const unsigned rngSeed = 20240611;
    std::mt19937 rng(rngSeed);
    constexpr int ITERATIONS = SLOW_BUILD ? 16 : 50;
    int integrityFailures = 0, recordsLost = 0, printed = 0, killedInStartUp = 0, aroundGameOvers = 0,
        committedUnprinted = 0, aroundStored = 0;
    Records before;
    long long sessionsBefore = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < ITERATIONS; ++i) {
        SCOPED_TRACE("iteration " + std::to_string(i) + " (random source seeded " + std::to_string(rngSeed) +
                     ")");
        std::error_code noFile;
        const std::uintmax_t analyticsBefore = fs::file_size(data / "analytics.jsonl", noFile);
        GameProcess game(endlessRun(data, i + 1));
        // A sixth of the kills land while the game starts, a third at a random moment of
        // a match, the rest inside a game over.
        const unsigned kind = rng() % 6;
        std::size_t awaited = 0; // the game over a kill inside one was aimed at
        const bool inStartUp = kind == 0;
        if (inStartUp) {
            game.readFor(milliseconds(rng() % 40));
        } else if (kind < 3) {
            const std::size_t wanted = rng() % 2;
            ASSERT_TRUE(game.readUntil([&](const std::string& out) { return printedGameOvers(out, wanted); },
                                       seconds(60)))
                << game.err();
            game.readFor(milliseconds(rng() % 100));
        } else {
            awaited = 1;
            ASSERT_TRUE(waitForGameOverStart(game, data / "analytics.jsonl", noFile ? 0 : analyticsBefore,
                                             awaited, rng, seconds(60)))
                << game.err();
            ++aroundGameOvers;
        }
        game.signal(SIGKILL);
        const test::Finished f = game.wait();
        ASSERT_EQ(f.signal, SIGKILL) << "the game ended by itself: " << f.err;
        killedInStartUp += inStartUp;

        const StoreView s = test::readStore(db);
        if (!s.opened && inStartUp) continue; // killed before the store existed
        ASSERT_TRUE(s.opened) << s.integrity;
        if (s.integrity != "ok") {
            ++integrityFailures;
            ADD_FAILURE() << "integrity check: " << s.integrity;
        }
        const std::vector<GameOver> ended = test::gameOvers(f.out);
        printed += static_cast<int>(ended.size());
        const Records expected = recordsAfter(ended, before);
        const Records stored = Records::of(s);
        const bool extra = stored != expected && stored == expected.after(stored.last());
        committedUnprinted += extra;
        if (awaited > 0) aroundStored += ended.size() + (extra ? 1 : 0) >= awaited;
        if (!wholeGameOvers(stored, expected)) {
            ++recordsLost;
            ADD_FAILURE() << "stored: " << stored.text()
                          << "\nprinted game overs lead to: " << expected.text();
        }
        EXPECT_GE(stored.total, before.total);
        EXPECT_GE(stored.bestKill, before.bestKill);
        EXPECT_GE(stored.bestScore, before.bestScore);
        EXPECT_GE(stored.bestSeconds, before.bestSeconds);
        const long long sessions = s.integer("SessionCount");
        EXPECT_TRUE(sessions == sessionsBefore || sessions == sessionsBefore + 1) << sessions;
        if (!ended.empty()) {
            EXPECT_EQ(sessions, sessionsBefore + 1) << "a launch that played has counted";
        }
        before = stored;
        sessionsBefore = sessions;
    }
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf(
        "crash test: %d kills (%d in start-up, %d inside a game over, of which %d found it stored whole "
        "and the rest found it absent) in %.1f s; %d game overs printed before a kill, %d more committed "
        "but killed before printing; %d integrity failures, %d records lost\n",
        ITERATIONS, killedInStartUp, aroundGameOvers, aroundStored, took, printed, committedUnprinted,
        integrityFailures, recordsLost);
    RecordProperty("kills", ITERATIONS);
    RecordProperty("game_overs", printed);
    RecordProperty("integrity_failures", integrityFailures);
    RecordProperty("records_lost", recordsLost);
    EXPECT_GT(printed + aroundGameOvers, ITERATIONS / 2) << "the kills should land among game overs";

    // Whatever the kills left, the analytics file holds whole lines once a game opens it again.
    GameProcess last({"--headless", "--frames", "1", "--data-dir", data.string()});
    ASSERT_EQ(last.wait().exitCode, 0);
    for (const std::string& line : test::readLines(data / "analytics.jsonl"))
        EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
}

// ---------------------------------------------------------------------------

struct SecondStart {
    std::string name;
    std::vector<std::string> extra; // how the second game is started, after --data-dir DIR
};

void PrintTo(const SecondStart& c, std::ostream* os) { *os << c.name; }

class GameProcessSecondStart : public ::testing::TestWithParam<SecondStart> {};

// The first game owns the folder for its whole run. A second one, headless or in
// a window, says so in one line and stops with exit code 4, writing nothing;
// every record of the first lands; once the first is gone (even killed) the
// folder can be used at once.
TEST_P(GameProcessSecondStart, RefusesWhileTheFirstRunsAndNothingIsLost) {
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    GameProcess first(endlessRun(data, 5));
    ASSERT_TRUE(first.readUntil([](const std::string& out) { return printedGameOvers(out, 1); }, seconds(60)))
        << first.err();

    std::vector<std::string> args{"--data-dir", data.string()};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    GameProcess second(args);
    const test::Finished refused = second.wait(seconds(60));
    EXPECT_EQ(refused.exitCode, 4) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("in use by another Vorlance (process " + std::to_string(first.pid()) + ")"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");

    first.readUntil([](const std::string& out) { return printedGameOvers(out, 2); }, seconds(60));
    first.signal(SIGTERM); // a polite stop: the last frame is committed
    const test::Finished done = first.wait();
    ASSERT_EQ(done.exitCode, 0) << done.err;
    const std::vector<GameOver> ended = test::gameOvers(done.out);
    ASSERT_GE(ended.size(), 2u);
    const StoreView s = test::readStore((data / "prefs.db").string());
    expectStoreHolds(s, ended);
    EXPECT_EQ(s.integer("SessionCount"), 1) << "the refused game counted no session";
    const std::string log = test::readFile(data / "vorlance.log");
    EXPECT_EQ(log.find("already exists"), std::string::npos) << log;
    EXPECT_EQ(log.find("in use"), std::string::npos) << "the second game wrote nothing, not even to the log";

    GameProcess crashed(endlessRun(data, 6));
    ASSERT_TRUE(
        crashed.readUntil([](const std::string& out) { return printedGameOvers(out, 1); }, seconds(60)));
    crashed.signal(SIGKILL);
    crashed.wait();
    GameProcess next({"--headless", "--frames", "10", "--data-dir", data.string()});
    EXPECT_EQ(next.wait().exitCode, 0) << "a killed game leaves the folder free";
}

INSTANTIATE_TEST_SUITE_P(Kinds, GameProcessSecondStart,
                         ::testing::Values(SecondStart{"Headless",
                                                       {"--headless", "--autopilot", "--frames", "600"}},
                                           SecondStart{"Window", {}}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------

struct LinkCase {
    std::string name;
    std::string at;     // the name in the data folder that is a link
    bool toExisting;    // to someone's file outside the folder, or to nothing
    int exitCode;       // what the game ends with
    std::string logged; // said on standard error or in the log
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class GameProcessLinks : public ::testing::TestWithParam<LinkCase> {};

// A link put in the data folder is never followed: its target is neither
// written nor created, whatever the name.
TEST_P(GameProcessLinks, AreNeverFollowed) {
    const LinkCase& c = GetParam();
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(data);
    fs::create_directories(outside);
    const fs::path target = outside / (c.toExisting ? "theirs" : "not-there");
    std::string theirs;
    if (c.toExisting) {
        // Another program's SQLite file: the most tempting target for a store.
        GameProcess maker({"--headless", "--frames", "1", "--data-dir", (outside / "maker").string()});
        ASSERT_EQ(maker.wait().exitCode, 0);
        fs::copy_file(outside / "maker" / "prefs.db", target);
        theirs = test::readFile(target);
    }
    ASSERT_EQ(::symlink(target.c_str(), (data / c.at).c_str()), 0);

    GameProcess game({"--headless", "--autopilot", "--matches", "1", "--data-dir", data.string()});
    const test::Finished f = game.wait();
    EXPECT_EQ(f.exitCode, c.exitCode) << f.err;
    if (c.toExisting) {
        EXPECT_TRUE(test::readFile(target) == theirs) << "the link's target was written";
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the link's target was created";
    }
    const std::string said = f.err + test::readFile(data / "vorlance.log");
    EXPECT_NE(said.find(c.logged), std::string::npos) << said;
    if (c.exitCode == 0) {
        EXPECT_EQ(test::gameOvers(f.out).size(), 1u);
        const StoreView s = test::readStore((data / "prefs.db").string());
        EXPECT_EQ(s.integrity, "ok");
        EXPECT_TRUE(s.has("LastKill")) << "the records were kept in a file of the game's own";
        EXPECT_FALSE(fs::is_symlink(data / "prefs.db"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, GameProcessLinks,
    ::testing::Values(LinkCase{"StoreToAnotherDatabase", "prefs.db", true, 0, "symbolic link"},
                      LinkCase{"StoreDangling", "prefs.db", false, 0, "symbolic link"},
                      LinkCase{"StoreLogToAFile", "prefs.db-wal", true, 0, "removed the link prefs.db-wal"},
                      LinkCase{"AnalyticsToAFile", "analytics.jsonl", true, 0, "symbolic link"},
                      LinkCase{"AnalyticsDangling", "analytics.jsonl", false, 0, "symbolic link"},
                      LinkCase{"LogToAFile", "vorlance.log", true, 0, "symbolic link"},
                      LinkCase{"LogDangling", "vorlance.log", false, 0, "symbolic link"},
                      LinkCase{"LockFile", "vorlance.lock", true, 1, "is a symbolic link"},
                      LinkCase{"NotificationsToAFile", "notifications", true, 0, "symbolic link"},
                      LinkCase{"NotificationsDangling", "notifications", false, 0, "symbolic link"}),
    [](const auto& info) { return info.param.name; });

// A folder the game makes is the player's alone, and so is every file in it.
TEST(GameProcess, ANewDataFolderAndItsFilesArePrivate) {
    test::TempDir dir;
    const fs::path data = dir.path() / "new" / "data";
    GameProcess game({"--headless", "--autopilot", "--matches", "1", "--data-dir", data.string()});
    ASSERT_EQ(game.wait().exitCode, 0);
    auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(dir.path() / "new"), 0700);
    EXPECT_EQ(mode(data), 0700);
    EXPECT_EQ(mode(data / "cache"), 0700);
    EXPECT_EQ(mode(data / "notifications"), 0700);
    const char* const files[] = {"prefs.db", "analytics.jsonl", "vorlance.log", "vorlance.lock"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(mode(data / file), 0600);
        fs::permissions(data / file, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    }
    // Files an older build left readable by others are narrowed on the next run.
    GameProcess again({"--headless", "--autopilot", "--matches", "1", "--data-dir", data.string()});
    ASSERT_EQ(again.wait().exitCode, 0);
    for (const char* file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(mode(data / file), 0600);
    }
}

// ---------------------------------------------------------------------------

// What a read-only spell leaves beside the store, made as it happens: by a
// program (an older build of this game, or sqlite3) that opened the read-only
// file for writing, or that was killed with committed writes in its log.
struct Leftover {
    std::string name;
    // Runs as the player on the store (read-only at that moment) and leaves files beside it.
    std::function<void(const std::string& db)> leave;
    bool logOwnedByAnother; // the -wal belongs to someone else (root): it cannot be chmod-ed
};

void PrintTo(const Leftover& c, std::ostream* os) { *os << c.name; }

// Runs `work` in a child process as `as` (or as ourselves); true when it returned 0.
bool runAs(std::optional<test::Account> as, const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0))
            ::_exit(126);
        ::_exit(work());
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opens the read-only file for writing and reads it, as the game once did: SQLite
// makes the -wal and -shm with the file's own read-only mode.
void openedForWriting(const std::string& db) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(raw, "SELECT count(*) FROM prefs", nullptr, nullptr, nullptr);
    sqlite3_close_v2(raw);
}

// Commits a best that only the log holds, then dies without closing: a hot log.
int diedWithACommittedBest(const std::string& db) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    if (sqlite3_exec(
            raw, "PRAGMA wal_autocheckpoint=0; REPLACE INTO prefs (key, value) VALUES ('BestScore', 777777);",
            nullptr, nullptr, nullptr) != SQLITE_OK)
        return 2;
    ::_exit(0); // no close: the commit lives only in the -wal
}

class GameProcessReadOnly : public ::testing::TestWithParam<Leftover> {};

// A run on a read-only store keeps its records in memory and leaves nothing
// read-only behind; once the mode is restored, the next run writes again,
// whatever an earlier program left beside the file, and a log holding
// committed writes is kept, never deleted.
TEST_P(GameProcessReadOnly, TheStoreRecoversOnceItsModeIsRestored) {
    const Leftover& c = GetParam();
    const std::optional<test::Account> player = test::unprivilegedAccount();
    if (c.logOwnedByAnother && !player) GTEST_SKIP() << "needs root to give the log to another account";
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    const std::string db = (data / "prefs.db").string();
    if (player) {
        ASSERT_EQ(::chown(dir.path().c_str(), player->uid, player->gid), 0);
    }
    auto play = [&](int matches) {
        GameProcess game(
            {"--headless", "--autopilot", "--matches", std::to_string(matches), "--data-dir", data.string()},
            player);
        return game.wait();
    };

    test::Finished f = play(1);
    ASSERT_EQ(f.exitCode, 0) << f.err;
    if (c.logOwnedByAnother) {
        ASSERT_TRUE(runAs(player, [&] { return diedWithACommittedBest(db); }));
    }

    ASSERT_EQ(::chmod(db.c_str(), 0400), 0);
    if (c.leave) {
        ASSERT_TRUE(runAs(player, [&] {
            c.leave(db);
            return 0;
        }));
    } else {
        f = play(1); // the game itself on the read-only store
        ASSERT_EQ(f.exitCode, 0) << f.err;
        EXPECT_NE(f.err.find("read-only"), std::string::npos) << f.err;
    }
    if (c.logOwnedByAnother) {
        ASSERT_EQ(::chown((db + "-wal").c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod((db + "-wal").c_str(), 0444), 0);
        ASSERT_EQ(::chmod((db + "-shm").c_str(), 0444), 0);
    }
    ASSERT_EQ(::chmod(db.c_str(), 0600), 0); // the player puts the mode back

    const long long sessions = test::readStore(db, /*readWrite=*/false).integer("SessionCount");
    for (int run = 0; run < 2; ++run) {
        f = play(1);
        ASSERT_EQ(f.exitCode, 0) << f.err;
        EXPECT_EQ(f.err.find("readonly"), std::string::npos) << f.err;
        EXPECT_EQ(f.err.find("read-only database"), std::string::npos) << f.err;
    }
    const StoreView s = test::readStore(db, /*readWrite=*/false);
    EXPECT_EQ(s.integrity, "ok");
    EXPECT_GE(s.integer("SessionCount"), sessions + 2) << "both runs after the fix saved their records";
    if (c.logOwnedByAnother) {
        EXPECT_EQ(s.integer("BestScore"), 777777) << "the log's committed best was kept";
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        struct stat st {};
        if (::lstat((db + suffix).c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0222, 0200u) << suffix;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Leftovers, GameProcessReadOnly,
                         ::testing::Values(Leftover{"ByTheGameItself", nullptr, false},
                                           Leftover{"ByAProgramThatOpenedItForWriting", openedForWriting,
                                                    false},
                                           Leftover{"AHotLogOfAnotherAccount", openedForWriting, true}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------

// A soak: minutes of play on one data folder with the game's own checks (it
// exits 3 when a fighter leaves the arena, a position is not a number, or a pool
// loses a copy) and the store's: every game over printed is in the records, in
// order, the file is healthy, the analytics file holds whole lines, one
// GD_Score per match, and nothing went wrong enough to be logged.
// VL_SOAK_MINUTES sets the length (README: the hour-long run).
TEST(GameProcess, SoakKeepsItsInvariants) {
    const char* env = std::getenv("VL_SOAK_MINUTES");
    const std::string minutes = env && *env ? env : SLOW_BUILD ? "1" : "3";
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    std::vector<std::string> args{"--headless", "--autopilot", "--minutes",  minutes,
                                  "--seed",     "9",           "--data-dir", data.string()};
    // A crowded arena soaks the same way: VL_SOAK_BOTS=400 fields 400 bots.
    const char* bots = std::getenv("VL_SOAK_BOTS");
    if (bots && *bots) args.insert(args.end(), {"--bots", bots});
    GameProcess game(args);
    const test::Finished f = game.wait(std::chrono::hours(48));
    ASSERT_EQ(f.exitCode, 0) << f.out << f.err;
    EXPECT_NE(f.out.find("pools: every copy accounted for"), std::string::npos) << f.out;
    const std::vector<GameOver> ended = test::gameOvers(f.out);
    ASSERT_FALSE(ended.empty());
    const StoreView s = test::readStore((data / "prefs.db").string());
    expectStoreHolds(s, ended);
    EXPECT_EQ(s.integer("SessionCount"), 1);
    int scores = 0;
    for (const std::string& line : test::readLines(data / "analytics.jsonl")) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        scores += j.value("event", "") == "GD_Score";
    }
    EXPECT_EQ(scores, static_cast<int>(ended.size()));
    const std::string log = test::readFile(data / "vorlance.log");
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[warning]"), std::string::npos) << log;
    std::printf("soak: %s minutes of play, %zu matches, %s bots\n", minutes.c_str(), ended.size(),
                bots && *bots ? bots : "the scene's");
}

// The window claims a data folder it has never seen, creates it, and logs into
// it from the start; a polite stop (SDL turns SIGTERM into a quit) saves the
// last frame.
TEST(GameProcess, TheWindowLogsIntoANewDataFolder) {
    test::TempDir dir;
    const fs::path data = dir.path() / "fresh" / "data";
    GameProcess game({"--data-dir", data.string(), "--autopilot"});
    const auto deadline = Clock::now() + seconds(60);
    while (!fs::exists(data / "prefs.db") && Clock::now() < deadline)
        game.readFor(milliseconds(20));
    game.readFor(milliseconds(300));
    game.signal(SIGTERM);
    const test::Finished f = game.wait();
    ASSERT_EQ(f.exitCode, 0) << f.err;
    EXPECT_TRUE(fs::is_regular_file(data / "vorlance.log"));
    EXPECT_EQ(test::readStore((data / "prefs.db").string()).integer("SessionCount"), 1);
}

} // namespace
} // namespace vl
