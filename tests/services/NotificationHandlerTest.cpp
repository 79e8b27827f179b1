/*
 * Checks NotificationHandler over two push clients: a recording one, for the exact start-up calls,
 * log lines and analytics events, and the desktop one, which turns files in a folder into
 * notifications. In both, the client is put into Services before the scene loads, and one frame is
 * stepped before anything is delivered. On the desktop path a file passes through two steps:
 * checkNow() takes it from the folder and poll() hands it to the handlers, which log it and send
 * the event.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/sdk/DesktopPushClient.h"
#include "platform/sdk/NotificationFolder.h"
#include "platform/sdk/Push.h"
#include "platform/sdk/RecordingAnalytics.h"
#include "platform/sdk/Services.h"
#include "services/NotificationHandler.h"
#include "tests/store/TestSupport.h"

using namespace vl;

namespace {

using Lines = std::vector<std::string>;

// Keeps the Info texts in the order they were logged; warnings are left out, and the desktop test
// counts them separately.
Lines infoLines(const test::LogCapture& log) {
    Lines out;
    for (const auto& e : log.entries()) {
        if (e.level == LogLevel::Info) out.push_back(e.text);
    }
    return out;
}

class PushTest : public ::testing::Test {
protected:
    RecordingPushClient push;
    RecordingAnalytics analytics;
    Scene scene{1};

    void SetUp() override {
        Services::setPush(&push);
        Services::setAnalytics(&analytics);
        scene.createObject("NotificationHandler")->addComponent<NotificationHandler>();
        scene.load();
        // One frame on top of the load, so the registration is complete whichever of the two
        // performs it.
        scene.step(1.0f / 60);
    }
    void TearDown() override {
        Services::setAnalytics(nullptr);
        Services::setPush(nullptr);
    }
};

TEST_F(PushTest, TheStartUpPassesEmptyIdentifiersShowsNothingInFocusAndRegistersBothHandlers) {
    // The whole sequence is compared, so both handlers must be registered before endInit closes
    // the start-up.
    EXPECT_EQ(push.calls, (Lines{"startInit(\"\", \"\")", "inFocusDisplaying None",
                                 "handleNotificationReceived", "handleNotificationOpened", "endInit"}));
}

TEST_F(PushTest, AReceivedNotificationIsLoggedLineByLine) {
    struct Case {
        const char* name;
        // Display type, title, body, additional data. The title "t" of the second case turns up in
        // none of the expected lines.
        PushNotification notification;
        // Missing data and empty data differ: std::nullopt gives the "== null" line, while an
        // empty object is printed as {}.
        Lines lines;
    } cases[] = {
        {"with additional data",
         {NotificationDisplayType::Notification, "", "Fresh arena", nlohmann::json{{"k", "v"}}},
         {"GameControllerExample:HandleNotificationReceived: Fresh arena", "displayType: Notification",
          "[HandleNotificationReceived] message Fresh arena, additionalData: {\"k\":\"v\"}"}},
        {"without",
         {NotificationDisplayType::InAppAlert, "t", "Come back", std::nullopt},
         {"GameControllerExample:HandleNotificationReceived: Come back", "displayType: InAppAlert",
          "[HandleNotificationReceived] Additional Data == null"}},
        {"empty body, empty data",
         {NotificationDisplayType::None, "", "", nlohmann::json::object()},
         {"GameControllerExample:HandleNotificationReceived: ", "displayType: None",
          "[HandleNotificationReceived] message , additionalData: {}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so lines of an earlier one cannot count towards it.
        test::LogCapture log;
        ASSERT_TRUE(push.receive(c.notification));
        EXPECT_EQ(infoLines(log), c.lines);
    }
    EXPECT_TRUE(analytics.events().empty()) << "receiving is not opening";
}

TEST_F(PushTest, EachOpenedNotificationSendsExactlyOneEvent) {
    ASSERT_TRUE(push.open({}));
    // Comparing the full list rules out a further event under another name, which a count by name
    // would not notice.
    EXPECT_EQ(analytics.events(), (std::vector<RecordedEvent>{{"ApplicationOpenedWithNotification", {}}}));
    ASSERT_TRUE(push.open({}));
    // Two identical notifications give two events; nothing merges repeats.
    EXPECT_EQ(analytics.count("ApplicationOpenedWithNotification"), 2u);
}

// The desktop client, as the game runs it: files dropped into the data folder reach the
// handlers on the main thread at the next frame's poll; a bad one is one log line.
TEST(DesktopPush, AFileInTheFolderIsReceivedAndOpenedABadOneIsOneLine) {
    test::TempDir data;
    RecordingAnalytics analytics;
    // With watching off the test decides when the folder is read, by calling checkNow(), so no
    // timing is involved.
    DesktopPushClient client(data.path().string(), {.watch = false});
    Services::setPush(&client);
    Services::setAnalytics(&analytics);
    Scene scene{1};
    scene.createObject("NotificationHandler")->addComponent<NotificationHandler>();
    scene.load();
    scene.step(1.0f / 60);

    struct Case {
        const char* name;
        std::string bytes;
        Lines info;
        // Entries at Warning level or above. A rejected file gives one of them and neither Info
        // line nor event. In the oversized case the body alone has MAX_BYTES characters and the
        // JSON around it adds 11, which puts the file over the limit.
        std::size_t warnings;
        // A delivered file counts as received and opened at once, hence the Info lines and one
        // event together.
        std::size_t events;
    } cases[] = {
        {"with data",
         R"({"title":"Vorlance","body":"hi","additionalData":{"k":"v"}})",
         {"GameControllerExample:HandleNotificationReceived: hi", "displayType: None",
          "[HandleNotificationReceived] message hi, additionalData: {\"k\":\"v\"}"},
         0,
         1},
        {"without",
         R"({"body":"hi"})",
         {"GameControllerExample:HandleNotificationReceived: hi", "displayType: None",
          "[HandleNotificationReceived] Additional Data == null"},
         0,
         1},
        {"unicode line ends and direction marks",
         R"({"body":"y\u0085[error] forged\u2028line \u202Egnp.exe","additionalData":{"k":"\u2029\u0085"}})",
         {"GameControllerExample:HandleNotificationReceived: y\\u0085[error] forged\\u2028line "
          "\\u202Egnp.exe",
          "displayType: None",
          "[HandleNotificationReceived] message y\\u0085[error] forged\\u2028line \\u202Egnp.exe, "
          "additionalData: {\"k\":\"\\u2029\\u0085\"}"},
         0,
         1},
        {"malformed", R"({"body":"hi")", {}, 1, 0},
        {"a line break in the body", "{\"body\":\"hi\\n[error] forged\"}", {}, 1, 0},
        {"oversized", R"({"body":")" + std::string(NotificationFolder::MAX_BYTES, 'x') + R"("})", {}, 1, 0},
    };
    const std::filesystem::path folder = data.path() / NotificationFolder::FOLDER_NAME;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analytics.clear();
        // Written as the sender writes (a temporary name, then a rename), bypassing its checks.
        test::writeFile(folder / "x.tmp", c.bytes);
        // The rename makes the complete file appear under its final name in one step, so a reader
        // never finds it half written.
        std::filesystem::rename(folder / "x.tmp", folder / "0001-test.json");
        // Starts before checkNow(), so the next expectation can show that this step logs nothing,
        // not even for a bad file.
        test::LogCapture log;
        client.checkNow();
        EXPECT_TRUE(log.entries().empty()) << "nothing is logged off the main thread's poll";
        client.poll();
        EXPECT_EQ(infoLines(log), c.info);
        EXPECT_EQ(log.atLeast(LogLevel::Warning).size(), c.warnings);
        EXPECT_EQ(analytics.count("ApplicationOpenedWithNotification"), c.events);
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "taken out, delivered or dropped";
        // A second round over the now empty folder; the event count must stay where it was.
        client.checkNow();
        client.poll();
        EXPECT_EQ(analytics.count("ApplicationOpenedWithNotification"), c.events) << "delivered once";
    }
    // Cleared while the client and the recorder still exist, since both are locals that end with
    // this test.
    Services::setAnalytics(nullptr);
    Services::setPush(nullptr);
}

} // namespace
