/*
 * Runs the AttributionHandler component in a Scene against a recording client and checks how
 * often, and with which key, it connects; then checks which keys the desktop client accepts. The
 * recorder goes into Services before the scene is built and comes out after the comparison, and
 * its calls are compared as one ordered list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/sdk/Attribution.h"
#include "platform/sdk/Services.h"
#include "services/AttributionHandler.h"

using namespace vl;

namespace {

// Ten digits and the capitals A to V make 32 characters.
constexpr const char* KEY = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// The client is connected at start-up and at every return, however short the absence,
// and asked for by its key each time.
TEST(Attribution, ConnectsOnceAtStartAndOncePerResume) {
    struct Case {
        const char* name;
        std::string key;
        int resumes;
        int connects;
    } cases[] = {
        {"start only", KEY, 0, 1},
        {"three returns", KEY, 3, 4},
        {"no key", "", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAttribution sdk;
        Services::setAttribution(&sdk);
        Scene scene{1};
        scene.createObject("AttributionHandler")->addComponent<AttributionHandler>()->API_KEY = c.key;
        scene.load();
        scene.step(1.0f / 60);
        for (int i = 0; i < c.resumes; ++i) {
            scene.applicationPause(true); // a pause alone reports nothing
            scene.applicationPause(false);
        }
        // Three returns expect four pairs, one for the start and one for each return. Without a
        // key the list stays empty, so even asking for a client would fail.
        std::vector<std::string> expected;
        for (int i = 0; i < c.connects; ++i) {
            expected.push_back("client " + c.key);
            expected.push_back("connect");
        }
        EXPECT_EQ(sdk.calls, expected);
        Services::setAttribution(nullptr);
    }
}

TEST(Attribution, TheDesktopClientTakesOnlyAWellFormedKey) {
    DesktopAttribution desktop;
    // In turn: empty, lower case, 31 characters, 33, and 32 with a dash among them.
    for (const char* bad : {"", "0123456789abcdefghijklmnopqrstuv", "0123456789ABCDEFGHIJKLMNOPQRSTU",
                            "0123456789ABCDEFGHIJKLMNOPQRSTUVW", "0123456789ABCDEFGHIJKLMNOPQRST-V"}) {
        EXPECT_EQ(desktop.client(bad), nullptr) << bad;
    }
    ASSERT_NE(desktop.client(KEY), nullptr);
    desktop.client(KEY)->connect();
    desktop.client(KEY)->connect();
    EXPECT_EQ(desktop.connects(), 2);
}

} // namespace
