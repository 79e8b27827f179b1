#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdk/DesktopSocialNetwork.h"
#include "platform/sdk/RecordingAnalytics.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/SocialNetwork.h"

using namespace vl;

TEST(AppLink, OnlyPlainAddressesOfTheGamesOwnSchemePass) {
    struct Case {
        std::string address;
        bool taken;
    } cases[] = {
        {"vorlance://promo?id=7&from=mail", true},
        {"vorlance:arena", true},
        {"vorlance:%E2%9C%93", true},
        {"vorlance:", false},
        {"VORLANCE://promo", false},
        {"https://vorlance.example/promo", false},
        {"file:///etc/passwd", false},
        {"--headless", false},
        {"vorlance://a b", false},
        {"vorlance://a\nb", false},
        {"vorlance://a\x7f", false},
        {"vorlance://caf\xC3\xA9", false},
        {"vorlance://" + std::string(2048, 'a'), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 40));
        std::string error;
        EXPECT_EQ(appLinkAllowed(c.address, error), c.taken);
        // A reason is given exactly when the link is refused; the string is new for each case, so
        // no old reason can linger.
        EXPECT_EQ(error.empty(), c.taken) << error;
    }
}

// As on a phone, nothing answers inside the call: initialisation and links come at the
// next frame's poll, and what a callback asks for waits for the frame after.
TEST(DesktopSocialNetwork, AnswersComeOnLaterFramesWithTheLaunchLink) {
    DesktopSocialNetwork sdk("vorlance://promo");
    std::vector<std::string> heard;
    sdk.init([&] {
        heard.push_back("ready");
        sdk.activateApp();
        sdk.getAppLink([&](const AppLinkResult& r) { heard.push_back("link " + r.url); });
        sdk.fetchDeferredAppLinkData([&](const AppLinkResult& r) { heard.push_back("deferred " + r.url); });
    });
    EXPECT_FALSE(sdk.isInitialized());
    EXPECT_TRUE(heard.empty());
    sdk.poll();
    EXPECT_TRUE(sdk.isInitialized());
    // Exact equality matters: the first poll must not also run the two link requests that the
    // ready callback has just queued.
    EXPECT_EQ(heard, std::vector<std::string>{"ready"});
    sdk.poll();
    EXPECT_EQ(heard,
              (std::vector<std::string>{"ready", "link vorlance://promo", "deferred vorlance://promo"}));
    EXPECT_EQ(sdk.activations(), 1);

    DesktopSocialNetwork unlinked("");
    std::string url = "unset";
    unlinked.getAppLink([&](const AppLinkResult& r) { url = r.url; });
    unlinked.poll();
    EXPECT_EQ(url, "");
}

TEST(DesktopSocialNetwork, AppEventsGoToTheGamesAnalytics) {
    RecordingAnalytics analytics;
    Services::setAnalytics(&analytics);
    DesktopSocialNetwork sdk("");
    sdk.logAppEvent("level_done", 3.0f, {{"level", 2}});
    sdk.logAppEvent("tutorial_done", std::nullopt, {});
    // Cleared before the local recorder goes out of scope, or Services would keep a pointer to a
    // dead object.
    Services::setAnalytics(nullptr);
    EXPECT_EQ(analytics.events(),
              (std::vector<RecordedEvent>{{"level_done", 3.0f}, {"tutorial_done", std::nullopt}}));
}

TEST(DesktopSocialNetwork, ACallbackThatThrowsIsLoggedAndTheOthersStillRun) {
    DesktopSocialNetwork sdk("vorlance://x");
    int ran = 0;
    // The throwing callback is queued first, so ran reaches 1 only if poll() goes on after
    // catching it.
    sdk.getAppLink([](const AppLinkResult&) { throw std::runtime_error("boom"); });
    sdk.getAppLink([&](const AppLinkResult&) { ++ran; });
    EXPECT_NO_THROW(sdk.poll());
    EXPECT_EQ(ran, 1);
}
