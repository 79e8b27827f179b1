/*
 * Takes SocialPlatformsManager through launches, frames and pauses, over an in-memory preference
 * store and a recording game service, and checks the order of requests and the stored sign-in
 * flag. The store and the service last for a whole test while launch() replaces the scene, which
 * is how a relaunch is imitated. Requests are answered when the service is polled, so a test runs
 * frames() to let answers arrive. The flag under PrefKeys::Logedin links one launch to the next: a
 * sign-in and a pause write it, and the launch reads it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/PrefKeys.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/sdk/RecordingGameService.h"
#include "platform/sdk/Services.h"
#include "platform/store/MemoryStore.h"
#include "services/SocialPlatformsManager.h"

using namespace vl;

namespace {

constexpr float DT = 1.0f / 60;

// The recording service, with every request and screen in one ordered list.
class OrderedService final : public GameService {
public:
    // Public so that tests can set the sign-in state and make requests succeed or fail.
    RecordingGameService inner;
    std::vector<std::string> calls;

    bool isAuthenticated() const override { return inner.isAuthenticated(); }
    void authenticate(Done done) override {
        // Recorded before the request is passed on, so it stands ahead of anything its answer sets
        // off.
        calls.push_back("sign-in");
        inner.authenticate(std::move(done));
    }
    void reportScore(std::string_view id, int64_t value, Done done) override {
        calls.push_back("score " + std::string(id) + " " + std::to_string(value));
        inner.reportScore(id, value, std::move(done));
    }
    void reportProgress(std::string_view id, double percent, Done done) override {
        // The cast drops the fraction: 99.9 would be listed as 99.
        calls.push_back("progress " + std::string(id) + " " + std::to_string(static_cast<int>(percent)));
        inner.reportProgress(id, percent, std::move(done));
    }
    void submitMatch(std::string bytes, Done done) override {
        calls.push_back("match");
        inner.submitMatch(std::move(bytes), std::move(done));
    }
    // The two screens are recorded and not forwarded; there is no answer to wait for.
    void showLeaderboardUI() override { calls.push_back("leaderboards"); }
    void showAchievementsUI() override { calls.push_back("achievements"); }
    // Answers to the forwarded requests are delivered from here.
    void poll() override { inner.poll(); }
};

class SocialTest : public ::testing::Test {
protected:
    MemoryStore store;
    OrderedService service;
    std::unique_ptr<Scene> scene;
    // Points into the current scene, so it is invalid after scene.reset() until the next launch().
    SocialPlatformsManager* social = nullptr;

    void SetUp() override {
        Services::setPrefs(&store);
        Services::setGameService(&service);
    }
    void TearDown() override {
        // The scene goes first, so the manager is destroyed while the service and the store are
        // still registered.
        scene.reset();
        Services::setGameService(nullptr);
        Services::setPrefs(nullptr);
    }
    // A launch of the app: a fresh scene over the same store and service.
    void launch() {
        // The previous manager must be gone before the next is added: its end clears the static
        // instance, and a manager that finds another in place removes its own object.
        scene.reset();
        scene = std::make_unique<Scene>(9);
        social = scene->createObject("SocialPlatformsManager")->addComponent<SocialPlatformsManager>();
        // Filled in before load(), because the leaderboard ids have to be in place once it
        // returns.
        social->settings = {"lb.score", "lb.time", "lb.kills"};
        scene->load();
    }
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Polling comes before the step, so answers are in when the scene runs its frame.
            service.poll();
            scene->step(DT);
        }
    }
    // Puts the three values in the store that the manager submits after a sign-in from the
    // leaderboard button.
    void storeBests(int score, int time, int kills) {
        store.setInt(PrefKeys::BestScore, score);
        store.setInt(PrefKeys::BestSurviveTime, time);
        store.setInt(PrefKeys::BestKill, kills);
    }
};

TEST_F(SocialTest, TheIdsComeFromTheDeploymentSettings) {
    launch();
    EXPECT_EQ(social->scoreLeaderboardID, "lb.score");
    EXPECT_EQ(social->surviveTimeLeaderboardID, "lb.time");
    EXPECT_EQ(social->killCountLeaderboardID, "lb.kills");
    EXPECT_EQ(SocialPlatformsManager::instance, social);
}

TEST_F(SocialTest, ANeverSignedInPlayerIsNotAskedAndSubmitsNothing) {
    // The store is empty, so there is no flag to make the launch sign in. The calls below are
    // dropped, not queued for a later sign-in.
    launch();
    frames(3);
    social->SendHighscore(10);
    social->SendBestSurviveTime(20);
    social->SendKillCount(30);
    social->SendDatasToStore();
    social->ReportProgress("ach", 50);
    frames();
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(SocialTest, TheSignInIsRememberedAcrossAPauseAndARelaunch) {
    launch();
    social->Authenticate();
    frames();
    EXPECT_TRUE(social->IsAuthenticated());
    // Written by the successful sign-in itself; no pause has happened yet.
    EXPECT_EQ(store.getInt(PrefKeys::Logedin), 1);

    // Signed in at the pause: the next launch signs in silently.
    scene->applicationPause(true);
    EXPECT_EQ(store.getInt(PrefKeys::Logedin), 1);
    // As in a new process, the service starts signed out and the stored flag is all that is left.
    service.inner.setAuthenticated(false);
    service.calls.clear();
    launch();
    // The request is made during the load, before any frame has run.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"sign-in"}));
    frames();
    EXPECT_TRUE(social->IsAuthenticated());

    // Signed out elsewhere: the next pause remembers it and the launch after stays out.
    service.inner.setAuthenticated(false);
    scene->applicationPause(true);
    // The pause copies the service's current state into the flag, so it can clear it as well as
    // set it.
    EXPECT_EQ(store.getInt(PrefKeys::Logedin), 0);
    scene->applicationPause(false);
    EXPECT_EQ(store.getInt(PrefKeys::Logedin), 0) << "resuming changes nothing";
    service.calls.clear();
    launch();
    frames();
    EXPECT_TRUE(service.calls.empty());
    EXPECT_FALSE(social->isLoggedIn());
}

TEST_F(SocialTest, OnlyAStoredOneCountsAsSignedIn) {
    struct Case {
        // Compared with 1 exactly: 2 and -1 are not zero and still do not sign in.
        int stored;
        bool signsIn;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store.setInt(PrefKeys::Logedin, c.stored);
        service.calls.clear();
        service.inner.setAuthenticated(false);
        launch();
        // No frames are needed, since the request itself shows the decision.
        EXPECT_EQ(!service.calls.empty(), c.signsIn);
    }
}

TEST_F(SocialTest, TheLeaderboardButtonSignsInAndSubmitsTheStoredBestsFirst) {
    storeBests(420, 75, 9);
    launch();
    social->ShowLeaderboard();
    // Until the answer arrives there is nothing but the request: no scores and no screen.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"sign-in"}));
    frames();
    // The scores go out before the screen opens: 420, 75 and 9 to the score, time and kill boards.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"sign-in", "score lb.score 420", "score lb.time 75",
                                                       "score lb.kills 9", "leaderboards"}));
    EXPECT_EQ(store.getInt(PrefKeys::Logedin), 1);

    // Signed in now: the screen opens at once, nothing resubmitted.
    service.calls.clear();
    social->ShowLeaderboard();
    EXPECT_EQ(service.calls, (std::vector<std::string>{"leaderboards"}));
}

TEST_F(SocialTest, AFailedSignInOpensNothingAndLeavesTheFlag) {
    storeBests(1, 2, 3);
    store.setInt(PrefKeys::Logedin, 0);
    service.inner.setSignInSucceeds(false);
    launch();
    social->ShowLeaderboard();
    social->ShowAchievements();
    frames(2);
    // The second button asks again although the first request is still unanswered. Neither failure
    // leads to scores or a screen.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"sign-in", "sign-in"}));
    EXPECT_EQ(store.getInt(PrefKeys::Logedin), 0);
}

TEST_F(SocialTest, AchievementsScreenAfterASignIn) {
    launch();
    social->ShowAchievements();
    frames();
    EXPECT_EQ(service.calls, (std::vector<std::string>{"sign-in", "achievements"}));
}

TEST_F(SocialTest, AuthenticateWhileSignedInDoesNotCallBack) {
    service.inner.setAuthenticated(true);
    launch();
    int calls = 0;
    // Already signed in, so no request is made and the callback is dropped. Callers must not wait
    // for it.
    social->Authenticate([&](bool) { ++calls; });
    frames(2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(service.calls.empty());

    service.inner.setAuthenticated(false);
    // Adds 10 for a success and 100 for a failure, so a total of exactly 10 means one answer, and
    // a good one.
    social->Authenticate([&](bool ok) { calls += ok ? 10 : 100; });
    frames();
    EXPECT_EQ(calls, 10);
}

TEST_F(SocialTest, SubmissionsWhileSignedInGoToTheirBoards) {
    service.inner.setAuthenticated(true);
    launch();
    int called = 0;
    // Negative values pass unclamped, and the kill count below is the largest 32-bit int.
    social->SendHighscore(-5, [&](bool) { ++called; });
    social->SendBestSurviveTime(61);
    social->SendKillCount(2147483647);
    frames();
    EXPECT_EQ(service.calls, (std::vector<std::string>{"score lb.score -5", "score lb.time 61",
                                                       "score lb.kills 2147483647"}));
    EXPECT_EQ(called, 0) << "a submission's callback is never called";
}

TEST_F(SocialTest, AchievementProgressIsLoggedAndListedOnesCompleteAtTheirThreshold) {
    std::vector<std::string> logged;
    // The sink and the threshold are global to the log. Both are kept here and put back before the
    // expectations run, so a failure cannot leave them changed.
    Log::Sink previous = Log::setSink([&](LogLevel, std::string_view text) { logged.emplace_back(text); });
    const LogLevel threshold = Log::threshold();
    Log::setThreshold(LogLevel::Debug);

    service.inner.setAuthenticated(true);
    launch();
    social->ReportProgress("first", 50);
    frames();
    service.inner.setReportsSucceed(false);
    social->ReportProgress("second", 10);
    frames();
    service.inner.setReportsSucceed(true);
    service.calls.clear();
    // Each entry is an id with its threshold, and the last argument is the value reached. With 10,
    // the entries at 10, 5 and 9 are reported at 100 percent in list order, and 11 is skipped.
    social->ReportListedAchievements({{"ten", 10}, {"eleven", 11}, {"five", 5}, {"nine", 9}}, 10);
    frames();

    Log::setThreshold(threshold);
    Log::setSink(previous);
    EXPECT_EQ(service.calls,
              (std::vector<std::string>{"progress ten 100", "progress five 100", "progress nine 100"}));
    // One line for each answer: "first" succeeds, "second" fails, then the three listed ones.
    // Clearing service.calls did not touch this list.
    const std::vector<std::string> expected = {
        "achivement progress : SUCCESS", "achivement progress : FAIL", "achivement progress : SUCCESS",
        "achivement progress : SUCCESS", "achivement progress : SUCCESS"};
    EXPECT_EQ(logged, expected);
}

TEST_F(SocialTest, WithoutAGameServiceEverythingIsANoOp) {
    Services::setGameService(nullptr);
    // With this flag a launch would normally sign in, so the load has to cope with the missing
    // service too.
    store.setInt(PrefKeys::Logedin, 1);
    launch();
    social->Authenticate([](bool) { ADD_FAILURE() << "no service, no answer"; });
    social->ShowLeaderboard();
    social->ShowAchievements();
    social->SendDatasToStore();
    social->ReportListedAchievements({{"a", 0}}, 1);
    scene->applicationPause(true);
    frames();
    EXPECT_FALSE(social->IsAuthenticated());
    EXPECT_EQ(store.getInt(PrefKeys::Logedin), 1) << "nothing to learn the sign-in state from";
}

TEST_F(SocialTest, AnAnswerAfterTheManagerIsGoneIsDropped) {
    launch();
    int calls = 0;
    social->Authenticate([&](bool) { ++calls; });
    // The request is still open when the manager is destroyed; the poll then answers it, and the
    // caller's callback must not run.
    scene.reset();
    service.poll();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SocialPlatformsManager::instance, nullptr);
}

TEST_F(SocialTest, ASecondManagerRemovesItsObject) {
    launch();
    GameObject* other = scene->createObject("Another");
    other->addComponent<SocialPlatformsManager>();
    // After this frame the newcomer's whole object is gone, not just its component, and the first
    // manager keeps its place.
    frames();
    EXPECT_EQ(SocialPlatformsManager::instance, social);
    EXPECT_EQ(scene->find("Another"), nullptr);
}

} // namespace
