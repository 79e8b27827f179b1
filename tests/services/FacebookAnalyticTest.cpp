/*
 * Drives the FacebookAnalytic component through a scene, against recorders that stand in for the
 * social SDK and the analytics service, and checks the order of SDK calls and the events sent. The
 * fixture puts the recorders into Services before it creates the component, and scene.load() sets
 * the component going. A start of the SDK stays open until the test calls completeInit(), so a
 * test can resume the app, or destroy the component, between the request and its answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/sdk/RecordingAnalytics.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/SocialNetwork.h"
#include "services/FacebookAnalytic.h"

using namespace vl;

namespace {

using Calls = std::vector<std::string>;
// Compared as a whole list in order, so an extra, missing or reordered call fails. Both link
// requests belong to an activation even when there is no link to find.
const Calls ACTIVATION{"activateApp", "getAppLink", "fetchDeferredAppLinkData"};

// The left list is taken by value and extended, so ACTIVATION itself stays unchanged: {"init"} +
// ACTIVATION gives a new list of four.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FacebookTest : public ::testing::Test {
protected:
    RecordingSocialNetwork social;
    RecordingAnalytics analytics;
    // Members are destroyed in reverse order, so the scene and its component go before the two
    // recorders.
    Scene scene{1};
    FacebookAnalytic* facebook = nullptr;

    void SetUp() override {
        Services::setSocial(&social);
        Services::setAnalytics(&analytics);
        facebook = scene.createObject("FacebookAnalytic")->addComponent<FacebookAnalytic>();
    }
    void TearDown() override {
        Services::setAnalytics(nullptr);
        Services::setSocial(nullptr);
    }
    // No frame is stepped in between; the component has to react to the pause notifications alone.
    void resume() {
        scene.applicationPause(true);
        scene.applicationPause(false);
    }
};

TEST_F(FacebookTest, CreationWithTheSdkReadyActivatesAtOnceAndStartsNothing) {
    // Has to be set before load(), which is when the component looks at the SDK's state.
    social.initialized = true;
    scene.load();
    EXPECT_EQ(social.calls, ACTIVATION);
    EXPECT_FALSE(facebook->initCalled);
}

TEST_F(FacebookTest, CreationStartsTheSdkAndActivatesWhenItIsReady) {
    scene.load();
    EXPECT_EQ(social.calls, Calls{"init"});
    EXPECT_TRUE(facebook->initCalled);
    social.completeInit();
    EXPECT_EQ(social.calls, Calls{"init"} + ACTIVATION);
    // The flag marks a start under way, not that one ever happened, so completion clears it.
    EXPECT_FALSE(facebook->initCalled);
}

TEST_F(FacebookTest, AResumeDuringItsOwnInitialisationStartsNothing) {
    scene.load();
    resume();
    resume();
    EXPECT_EQ(social.calls, Calls{"init"});
    social.completeInit();
    resume(); // now ready: every return activates again
    // Seven calls: init, three from the completion and three from the resume after it. The two
    // earlier resumes left no trace.
    EXPECT_EQ(social.calls, Calls{"init"} + ACTIVATION + ACTIVATION);
}

TEST_F(FacebookTest, AResumeWithTheSdkNotReadyAndNoneOfOursUnderWayStartsOne) {
    // The SDK was started by someone else and reports not ready; ours is not under way.
    social.initialized = true;
    scene.load();
    social.initialized = false;
    // Drops the activation that load() recorded, leaving what the resume causes.
    social.calls.clear();
    resume();
    EXPECT_EQ(social.calls, Calls{"init"});
    EXPECT_TRUE(facebook->initCalled);
}

TEST_F(FacebookTest, OnlyANonEmptyLinkSendsItsEvent) {
    struct Case {
        std::string appLink, deferredLink;
        std::vector<std::string> events;
    } cases[] = {
        {"", "", {}},
        {"vorlance://promo", "", {"GetLinkCallback"}},
        {"", "vorlance://install", {"FromDeepLink"}},
        {"vorlance://promo", "vorlance://install", {"GetLinkCallback", "FromDeepLink"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appLink + " / " + c.deferredLink);
        // Each case has its own recorder, declared before the scene so that it outlives the
        // component using it.
        RecordingSocialNetwork sdk;
        sdk.initialized = true;
        sdk.appLink = c.appLink;
        sdk.deferredLink = c.deferredLink;
        Services::setSocial(&sdk);
        analytics.clear();
        Scene s{1};
        s.createObject("FacebookAnalytic")->addComponent<FacebookAnalytic>();
        s.load();
        std::vector<std::string> sent;
        for (const RecordedEvent& e : analytics.events()) {
            sent.push_back(e.name);
            // These events carry a name and no value; the link itself is not passed along.
            EXPECT_FALSE(e.value.has_value());
        }
        EXPECT_EQ(sent, c.events);
    }
}

TEST_F(FacebookTest, AnInitialisationThatCompletesAfterTheComponentIsGoneTouchesNothing) {
    {
        // The inner block destroys the scene while its init is still unanswered. The fixture's own
        // scene is never loaded here, so the single "init" comes from this one.
        Scene s{1};
        s.createObject("FacebookAnalytic")->addComponent<FacebookAnalytic>();
        s.load();
    }
    social.completeInit();
    EXPECT_EQ(social.calls, Calls{"init"});
}

TEST_F(FacebookTest, LogEventPassesEverythingOnUnchanged) {
    scene.load();
    facebook->LogEvent("level_done", 2.5f, {{"level", 3}, {"mode", "arena"}});
    ASSERT_EQ(social.appEvents.size(), 1u);
    EXPECT_EQ(social.appEvents[0].name, "level_done");
    // 2.5 has an exact float representation, so comparing with == is sound.
    EXPECT_EQ(social.appEvents[0].valueToSum, 2.5f);
    EXPECT_EQ(social.appEvents[0].parameters, (AppEventParameters{{"level", 3}, {"mode", "arena"}}));
}

} // namespace
