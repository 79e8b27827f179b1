/*
 * Runs game services through GoogleTest: one parameterized suite holds the recording and the local
 * service to the same rules, and two further suites cover what each of them has on its own. A
 * request such as reportScore is queued and answered by a later poll, so the tests queue, poll,
 * and then compare what Outcomes gathered. The tests of stored data end one service's scope and
 * open another on the same path, which separates what reached the file from what was merely in
 * memory. The fixtures hold a temporary directory and a log capture, so a test can also check that
 * nothing, or exactly one entry, was logged.
 */
#include "platform/sdk/LocalGameService.h"
#include "platform/sdk/RecordingGameService.h"
#include "platform/store/SqliteStore.h"
#include "tests/store/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vl {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace std::string_literals;

// Collects the outcomes handed to callbacks, labelled, in arrival order.
struct Outcomes {
    std::vector<std::pair<std::string, bool>> got;
    // The callback keeps a pointer to this object, so an Outcomes has to stay in place until the
    // last poll that may run it. Every run appends an entry, so an outcome delivered twice would
    // show up as a repeated label.
    GameService::Done as(std::string label) {
        return [this, label = std::move(label)](bool ok) { got.emplace_back(label, ok); };
    }
};

// ---------------------------------------------------------------------------
// What every implementation does: the fake must behave like the real thing.

struct Backend {
    std::string name;
    // A factory rather than a finished service, because the temporary directory exists only once a
    // test's fixture has been built.
    std::function<std::unique_ptr<GameService>(const test::TempDir&, bool signInFails)> make;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Backend. Without it, failure messages would fall back to a generic dump of the parameter.
void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

std::vector<Backend> backends() {
    return {
        {"Recording",
         [](const test::TempDir&, bool signInFails) -> std::unique_ptr<GameService> {
             auto service = std::make_unique<RecordingGameService>();
             // The sense is inverted here: the recording service is told whether sign-in succeeds,
             // while the factory is told whether it fails.
             service->setSignInSucceeds(!signInFails);
             return service;
         }},
        {"Local",
         [](const test::TempDir& dir, bool signInFails) -> std::unique_ptr<GameService> {
             return std::make_unique<LocalGameService>(dir.file("prefs.db"),
                                                       LocalGameService::Options{.signInFails = signInFails});
         }},
    };
}

class GameServiceContract : public ::testing::TestWithParam<Backend> {
protected:
    // The local backend always opens prefs.db in this test's directory, so two services made in
    // one test would share a file.
    std::unique_ptr<GameService> make(bool signInFails = false) { return GetParam().make(dir_, signInFails); }
    test::TempDir dir_;
    test::LogCapture log_;
};

// The sign-in is queued first and already counts for the two reports behind it, which succeed
// within the same poll although isAuthenticated() was still false when they were made.
TEST_P(GameServiceContract, OutcomesArriveOnlyFromPollInRequestOrder) {
    auto service = make();
    Outcomes out;
    service->authenticate(out.as("sign-in"));
    service->reportScore("arena", 10, out.as("score"));
    service->reportProgress("first-kill", 100.0, out.as("progress"));

    EXPECT_THAT(out.got, IsEmpty()) << "nothing is delivered inside the calls";
    EXPECT_FALSE(service->isAuthenticated()) << "signed in only once the outcome arrives";

    service->poll();
    EXPECT_THAT(out.got, ElementsAre(std::pair("sign-in"s, true), std::pair("score"s, true),
                                     std::pair("progress"s, true)));
    EXPECT_TRUE(service->isAuthenticated());

    service->poll();
    EXPECT_THAT(out.got, SizeIs(3)) << "each outcome is delivered once";
    EXPECT_THAT(log_.entries(), IsEmpty());
}

// A request made while poll is running waits for the next poll. A callback that asks again each
// time therefore cannot keep a single poll going forever.
TEST_P(GameServiceContract, RequestsFromCallbacksAreAnsweredOnTheNextPoll) {
    auto service = make();
    Outcomes out;
    service->authenticate([&](bool ok) {
        out.got.emplace_back("sign-in", ok);
        service->reportScore("arena", 3, out.as("score"));
    });
    service->poll();
    EXPECT_THAT(out.got, ElementsAre(std::pair("sign-in"s, true)));
    service->poll();
    EXPECT_THAT(out.got, ElementsAre(std::pair("sign-in"s, true), std::pair("score"s, true)));
}

// Order in the queue decides the outcome: both reports stand ahead of the sign-in and fail,
// although the same poll ends with the player signed in. The sign-in has no callback and so leaves
// no entry.
TEST_P(GameServiceContract, ReportsFailWhileSignedOut) {
    auto service = make();
    Outcomes out;
    service->reportScore("arena", 10, out.as("score"));
    service->reportProgress("first-kill", 50.0, out.as("progress"));
    service->authenticate(nullptr); // an empty callback is fine
    service->poll();
    EXPECT_THAT(out.got, ElementsAre(std::pair("score"s, false), std::pair("progress"s, false)));
    EXPECT_TRUE(service->isAuthenticated());
}

TEST_P(GameServiceContract, FailingSignInLeavesThePlayerSignedOut) {
    auto service = make(/*signInFails=*/true);
    Outcomes out;
    service->authenticate(out.as("sign-in"));
    service->reportScore("arena", 10, out.as("score"));
    service->poll();
    EXPECT_THAT(out.got, ElementsAre(std::pair("sign-in"s, false), std::pair("score"s, false)));
    EXPECT_FALSE(service->isAuthenticated());
}

// The lambda turns each backend's name into the suffix of its test names, so names must be unique
// and made of letters, digits or underscores. An entry added to backends() gets the whole contract
// suite.
INSTANTIATE_TEST_SUITE_P(AllServices, GameServiceContract, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The fake's own knobs, which other tests lean on.

TEST(RecordingGameServiceTest, RecordsRequestsAndUiAsks) {
    RecordingGameService service;
    service.setAuthenticated(true);
    // Reports are recorded at the call itself, with their values, and count as pending even with
    // an empty callback. The UI ask sets a flag and adds nothing to the queue, hence two pending
    // results rather than three.
    service.reportScore("arena", 42, nullptr);
    service.reportProgress("survivor", 25.0, nullptr);
    service.showLeaderboardUI();

    EXPECT_THAT(service.scores(), ElementsAre(RecordingGameService::ScoreReport{"arena", 42}));
    EXPECT_THAT(service.progress(), ElementsAre(RecordingGameService::ProgressReport{"survivor", 25.0}));
    EXPECT_TRUE(service.leaderboardUIRequested());
    EXPECT_FALSE(service.achievementsUIRequested());
    EXPECT_EQ(service.pendingResults(), 2u);
    service.poll();
    EXPECT_EQ(service.pendingResults(), 0u);
}

TEST(RecordingGameServiceTest, SignOutElsewhereOrFailingReportsTurnOutcomesFalse) {
    RecordingGameService service;
    Outcomes out;
    service.authenticate(nullptr);
    service.poll();
    service.setAuthenticated(false); // signed out from the platform's own UI
    // Each report is polled before the next switch is changed. The first false can thus come only
    // from being signed out, and the second, made after signing back in, only from reports being
    // set to fail.
    service.reportScore("arena", 1, out.as("signed out"));
    service.poll();
    service.setAuthenticated(true);
    service.setReportsSucceed(false);
    service.reportScore("arena", 2, out.as("reports failing"));
    service.poll();
    EXPECT_THAT(out.got, ElementsAre(std::pair("signed out"s, false), std::pair("reports failing"s, false)));
}

// ---------------------------------------------------------------------------
// The desktop service and its file.

class LocalGameServiceTest : public ::testing::Test {
protected:
    std::string path() const { return dir_.file("prefs.db"); }

    // Polls once so that the caller starts with the sign-in settled and nothing queued. With
    // options that make sign-in fail, the service handed back would still be signed out.
    std::unique_ptr<LocalGameService> signedIn(LocalGameService::Options options = {}) {
        auto service = std::make_unique<LocalGameService>(path(), options);
        service->authenticate(nullptr);
        service->poll();
        return service;
    }

    // Keeps the order of the entries, so comparing the result with a list checks the ranking as
    // well as the values.
    static std::vector<int64_t> values(const std::vector<LocalGameService::ScoreEntry>& entries) {
        std::vector<int64_t> v;
        for (const auto& e : entries)
            v.push_back(e.value);
        return v;
    }

    test::TempDir dir_;
    test::LogCapture log_;
};

TEST_F(LocalGameServiceTest, ScoresAreKeptAcrossRunsAndRankedBestFirst) {
    using namespace std::chrono;
    // Both bounds are cut to whole milliseconds, so the comparisons below include equality: an
    // entry stamped in the same millisecond as a bound is still in range.
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    {
        auto service = signedIn();
        // The repeated 12 shows that equal scores stay separate entries, and -3 that a negative
        // score is ranked like the others: 5, 12, 7, 12, -3 comes back as 12, 12, 7, 5, -3.
        for (int64_t v : {5, 12, 7, 12, -3})
            service->reportScore("arena", v, nullptr);
        service->reportScore("other", 100, nullptr);
        service->poll();
    }
    const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();

    LocalGameService reopened(path());
    struct Case {
        std::string board;
        int n;
        std::vector<int64_t> expected;
    };
    // Asking for more than there is gives what exists, so 99 yields five entries. Zero, a negative
    // count and an unknown board all yield an empty list rather than an error.
    const std::vector<Case> cases = {
        {"arena", 99, {12, 12, 7, 5, -3}}, // every submission is kept
        {"arena", 3, {12, 12, 7}},
        {"arena", 1, {12}},
        {"arena", 0, {}},
        {"arena", -1, {}},
        {"other", 10, {100}},
        {"none", 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board + " top " + std::to_string(c.n));
        EXPECT_EQ(values(reopened.bestEntries(c.board, c.n)), c.expected);
    }
    for (const auto& e : reopened.bestEntries("arena", 99)) {
        EXPECT_GE(e.atUnixMs, before);
        EXPECT_LE(e.atUnixMs, after);
    }
    EXPECT_THAT(log_.entries(), IsEmpty());
}

TEST_F(LocalGameServiceTest, AchievementProgressOnlyRisesWithinZeroToHundred) {
    struct Report {
        std::string id;
        double percent;
        bool ok;
    };
    // NaN compares false with every number, so limiting a value to a range by comparison cannot
    // place it. It is the one report here that is answered with false.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The answer tells whether a report was accepted, not whether it changed anything: climber's
    // 10 is answered true while 30 stays stored.
    const std::vector<Report> reports = {
        {"climber", 30.0, true},    {"climber", 10.0, true}, // lower report keeps 30
        {"overshoot", 150.0, true},                          // clamped to 100
        {"negative", -5.0, true},                            // clamped to 0
        {"garbage", nan, false},
    };
    {
        auto service = signedIn();
        Outcomes out;
        for (const Report& r : reports)
            service->reportProgress(r.id, r.percent, out.as(r.id));
        service->poll();
        // Has to be an ASSERT, since the loop below indexes got by the position in reports and
        // would run past its end if an outcome were missing.
        ASSERT_THAT(out.got, SizeIs(reports.size()));
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(out.got[i].second, reports[i].ok) << reports[i].id;
        }
    }
    LocalGameService reopened(path());
    EXPECT_EQ(reopened.achievementPercent("climber"), 30.0);
    EXPECT_EQ(reopened.achievementPercent("overshoot"), 100.0);
    EXPECT_EQ(reopened.achievementPercent("negative"), 0.0);
    // A rejected report leaves nothing behind, so this id reads 0.0 just like one that was never
    // reported.
    EXPECT_EQ(reopened.achievementPercent("garbage"), 0.0);
    EXPECT_EQ(reopened.achievementPercent("never"), 0.0);
}

TEST_F(LocalGameServiceTest, SignInAndPlayerNameAreKeptAcrossRuns) {
    {
        LocalGameService fresh(path());
        EXPECT_FALSE(fresh.isAuthenticated());
        EXPECT_EQ(fresh.playerName(), "Player");
        fresh.authenticate(nullptr);
        fresh.poll();
        fresh.setPlayerName("Zoë");
    }
    {
        LocalGameService again(path());
        EXPECT_TRUE(again.isAuthenticated());
        EXPECT_EQ(again.playerName(), "Zoë");
        // Unlike signing in, signing out takes effect at once without a poll. It is also stored,
        // as the third service opened on the file shows.
        again.signOut();
        EXPECT_FALSE(again.isAuthenticated());
    }
    LocalGameService last(path());
    EXPECT_FALSE(last.isAuthenticated());
}

TEST_F(LocalGameServiceTest, SignInCanBeMadeToFailLater) {
    auto service = signedIn();
    service->setSignInFails(true);
    Outcomes out;
    // A failed attempt also ends an earlier sign-in: signedIn() left the player signed in, and
    // after this poll the player is signed out.
    service->authenticate(out.as("sign-in"));
    service->poll();
    EXPECT_THAT(out.got, ElementsAre(std::pair("sign-in"s, false)));
    EXPECT_FALSE(service->isAuthenticated());
}

// The requested calls only look at a flag, while the take calls return it and clear it, so one ask
// is acted on once. The two flags are independent, and neither needs a sign-in or a poll.
TEST_F(LocalGameServiceTest, UiAsksAreFlagsTheAppTakes) {
    LocalGameService service(path());
    EXPECT_FALSE(service.takeLeaderboardRequest());
    service.showLeaderboardUI();
    EXPECT_TRUE(service.leaderboardRequested());
    EXPECT_FALSE(service.achievementsRequested());
    EXPECT_TRUE(service.takeLeaderboardRequest());
    EXPECT_FALSE(service.leaderboardRequested());
    EXPECT_FALSE(service.takeLeaderboardRequest());

    service.showAchievementsUI();
    EXPECT_TRUE(service.takeAchievementsRequest());
    EXPECT_FALSE(service.takeAchievementsRequest());
}

TEST_F(LocalGameServiceTest, RequestsStillQueuedAtShutdownAreCarriedOutWithoutCallbacks) {
    // Declared outside the scope so that it outlives the service; a callback run during
    // destruction would still have a live variable to set.
    bool called = false;
    {
        auto service = signedIn();
        service->reportScore("arena", 77, [&](bool) { called = true; });
    }
    EXPECT_FALSE(called);
    EXPECT_EQ(values(LocalGameService(path()).bestEntries("arena", 5)), std::vector<int64_t>{77});
}

TEST_F(LocalGameServiceTest, SharesItsFileWithTheStoredPreferences) {
    {
        // This connection stays open while the service signs in and stores a score, and then
        // writes again. Both must let go of the file between operations, or one of these writes
        // would be lost.
        SqliteStore prefs(path());
        prefs.setInt("BestScore", 12);
        auto service = signedIn();
        service->reportScore("arena", 12, nullptr);
        service->poll();
        prefs.setString("PlayerName", "Zoë");
    }
    SqliteStore prefs(path());
    LocalGameService service(path());
    EXPECT_EQ(prefs.getInt("BestScore"), 12);
    EXPECT_EQ(prefs.getString("PlayerName"), "Zoë");
    EXPECT_EQ(values(service.bestEntries("arena", 5)), std::vector<int64_t>{12});
    EXPECT_THAT(log_.entries(), IsEmpty());
}

TEST_F(LocalGameServiceTest, DamagedFileIsKeptAsideAndServiceStartsFresh) {
    test::writeFile(path(), "this is not a database at all");
    auto service = signedIn();
    auto logged = log_.entries();
    // The service was opened on the broken file inside signedIn(), so the single warning is
    // already there. The size is asserted first because the next lines index the entry.
    ASSERT_THAT(logged, SizeIs(1));
    EXPECT_EQ(logged[0].level, LogLevel::Warning);
    EXPECT_THAT(logged[0].text, HasSubstr(path() + ".damaged-"));

    service->reportScore("arena", 9, nullptr);
    service->poll();
    EXPECT_EQ(values(service->bestEntries("arena", 5)), std::vector<int64_t>{9});
}

// The file itself is a valid database with one table of the wrong columns, so only that table is
// renamed. Setting aside the whole file would take the stored preference with it.
TEST_F(LocalGameServiceTest, TableWithAnUnexpectedLayoutIsSetAsideInsideTheFile) {
    { SqliteStore(path()).setInt("BestScore", 12); }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE gs_scores (who TEXT, points INTEGER);"
                               "INSERT INTO gs_scores VALUES ('old', 1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }

    auto service = signedIn();
    auto logged = log_.entries();
    ASSERT_THAT(logged, SizeIs(1));
    EXPECT_EQ(logged[0].level, LogLevel::Warning);
    EXPECT_THAT(logged[0].text, HasSubstr("gs_scores_damaged_1"));
    service->reportScore("arena", 4, nullptr);
    service->poll();
    EXPECT_EQ(values(service->bestEntries("arena", 5)), std::vector<int64_t>{4});

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    // Starts at -1 so that a query that fails, for instance because the renamed table is absent,
    // cannot be mistaken for a count of zero.
    int keptRows = -1;
    // SQLite hands the row to the callback as text, hence the conversion; returning zero tells it
    // to carry on, and any other value would abort the query.
    sqlite3_exec(
        db, "SELECT count(*) FROM gs_scores_damaged_1 WHERE who = 'old'",
        [](void* out, int, char** row, char**) {
            *static_cast<int*>(out) = std::stoi(row[0]);
            return 0;
        },
        &keptRows, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(keptRows, 1) << "the old rows are kept";
    EXPECT_EQ(SqliteStore(path()).getInt("BestScore"), 12) << "the preferences are untouched";
}

TEST_F(LocalGameServiceTest, UnreachableFileFailsRequestsUntilItCanBeWritten) {
    // The parent folder does not exist yet, so the database file cannot be created in it.
    const fs::path folder = dir_.path() / "later";
    const std::string file = (folder / "prefs.db").string();
    LocalGameService service(file);
    EXPECT_FALSE(service.isAvailable());
    Outcomes out;
    service.authenticate(out.as("sign-in")); // the local player can always sign in
    service.reportScore("arena", 1, out.as("unsaved"));
    service.poll();
    EXPECT_THAT(out.got, ElementsAre(std::pair("sign-in"s, true), std::pair("unsaved"s, false)));
    EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(1)) << "one error per run of failures";

    // Creating the folder removes the obstacle, and the same service object recovers on its next
    // request without being rebuilt. The refused score of 1 is not retried, so only 2 is found
    // below.
    fs::create_directory(folder);
    service.reportScore("arena", 2, out.as("saved"));
    service.poll();
    EXPECT_EQ(out.got.back(), std::pair("saved"s, true));
    EXPECT_TRUE(service.isAvailable());
    EXPECT_EQ(values(service.bestEntries("arena", 5)), std::vector<int64_t>{2});
    EXPECT_TRUE(LocalGameService(file).isAuthenticated()) << "the sign-in was saved on reconnect";
}

} // namespace
} // namespace vl
