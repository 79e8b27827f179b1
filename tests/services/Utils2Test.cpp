/*
 * Runs a Utils2 component in a scene with an in-memory store, a hand-set clock and a recorder of
 * opened addresses, and checks how it counts sessions, opens the social page and builds the store
 * address. SetUp installs those three services before it creates the component, and a test calls
 * scene.load() itself once its settings are in place. Two kinds of time are kept apart: away()
 * moves the local clock between a pause and a resume, while steps() runs scene frames and leaves
 * that clock alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/PrefKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/UrlOpener.h"
#include "platform/store/MemoryStore.h"
#include "services/Utils2.h"

using namespace vl;

namespace {

constexpr float DT = 1.0f / 60;
constexpr const char* PAGE = "https://social.example/vorlance";

// Counts the session events raised while it is subscribed.
class Listener : public Behaviour<Listener> {
public:
    int heard = 0;
    void onEnable() override {
        token_ = Utils2::OnSessionCountChanged.subscribe([this] { ++heard; });
    }
    void onDisable() override { Utils2::OnSessionCountChanged.unsubscribe(token_); }
    // A scene torn down destroys its objects without disabling them first.
    void onDestroy() override { Utils2::OnSessionCountChanged.unsubscribe(token_); }

private:
    Event<>::Token token_ = 0;
};

class SessionTest : public ::testing::Test {
protected:
    MemoryStore store;
    ManualClock clock;
    RecordingUrlOpener opener;
    // Declared after the store, clock and opener, so it is destroyed before them. By then TearDown
    // has already set the service pointers to null.
    Scene scene{3};
    Utils2* utils = nullptr;
    Listener* listener = nullptr;

    void SetUp() override {
        Services::setPrefs(&store);
        Services::setLocalClock(&clock);
        Services::setUrlOpener(&opener);
        clock.now = 1'000'000;
        GameObject* o = scene.createObject("Utils2");
        utils = o->addComponent<Utils2>();
        utils->settings.socialPageAddress = PAGE;
        listener = scene.createObject("Listener")->addComponent<Listener>();
    }
    void TearDown() override {
        Services::setUrlOpener(nullptr);
        Services::setLocalClock(nullptr);
        Services::setPrefs(nullptr);
    }
    int stored() { return store.getInt(PrefKeys::AppSessionCount); }
    // The app leaves for `seconds` of local time and comes back.
    void away(double seconds) {
        scene.applicationPause(true);
        clock.now += seconds;
        scene.applicationPause(false);
    }
    void steps(float seconds) {
        // Rounds to the nearest frame: 1.1 s gives 66, where a bare cast could drop to 65 if the
        // division lands just below.
        for (int i = 0; i < static_cast<int>(seconds / DT + 0.5f); ++i)
            scene.step(DT);
    }
};

TEST_F(SessionTest, TheFirstLaunchStoresOneAndAnnouncesItOnce) {
    scene.load();
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(utils->SessionCount(), 1);
    EXPECT_EQ(listener->heard, 1);
}

// Each absence is measured from its own pause: 30 s and 40 s add up to 70 but neither reaches 60,
// so nothing is counted. A clock set back gives a negative absence, which is also too short.
TEST_F(SessionTest, AReturnCountsOnlyAfterSixtySecondsFromItsOwnPause) {
    struct Case {
        const char* name;
        std::vector<double> absences;
        int sessions; // after the launch's
    } cases[] = {
        {"exactly 60 s", {60.0}, 1},     {"59.9 s", {59.9}, 0},          {"30 s then 40 s", {30, 40}, 0},
        {"two long ones", {61, 600}, 2}, {"clock set back", {-3600}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the store, so the count goes back to 0 before each launch. The fixture's
        // own scene is not loaded in this test and adds nothing.
        store.setInt(PrefKeys::AppSessionCount, 0);
        Scene s{3};
        auto* u = s.createObject("Utils2")->addComponent<Utils2>();
        s.load();
        for (double a : c.absences) {
            s.applicationPause(true);
            clock.now += a;
            s.applicationPause(false);
        }
        EXPECT_EQ(stored(), 1 + c.sessions);
        EXPECT_EQ(u->leftApp, c.sessions == 0 || c.absences.back() < 60);
    }
}

TEST_F(SessionTest, AResumeWithoutAPauseCounts) {
    scene.load();
    scene.applicationPause(false);
    EXPECT_EQ(stored(), 2);
}

TEST_F(SessionTest, AListenerAddedAfterTheStartDoesNotHearTheLaunch) {
    scene.load();
    // The launch is announced during load(), so this subscription comes too late for it. The 120 s
    // absence then raises one event for both listeners, which brings the first to 2.
    auto* late = scene.createObject("Late")->addComponent<Listener>();
    scene.step(DT);
    EXPECT_EQ(late->heard, 0);
    away(120);
    EXPECT_EQ(late->heard, 1);
    EXPECT_EQ(listener->heard, 2);
}

TEST_F(SessionTest, TheSocialPageOpensTwiceWhenTheAppStaysInFrontOnceWhenItLeaves) {
    scene.load();
    // A press opens the page at once and asks again after a wait that is over within the 66 frames
    // of steps(1.1f). The second press adds nothing, so two entries are expected and not four.
    utils->OpenFacebookPage();
    utils->OpenFacebookPage(); // within the wait: ignored
    steps(1.1f);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{PAGE, PAGE}));

    opener.opened.clear();
    utils->OpenFacebookPage();
    away(5); // the first opening took the user out
    steps(1.1f);
    EXPECT_EQ(opener.opened, (std::vector<std::string>{PAGE}));
    // Five seconds are too few to count as a session, so it is the delayed opening that finds
    // leftApp set, skips itself and clears the flag.
    EXPECT_FALSE(utils->leftApp);
    EXPECT_FALSE(utils->facebookPageOpening);
}

TEST_F(SessionTest, AShortAbsenceIsConsumedByTheNextOpening) {
    scene.load();
    away(10);
    ASSERT_TRUE(utils->leftApp);
    // The first opening happens in spite of leftApp; the delayed one finds the flag left by the
    // earlier absence and is skipped.
    utils->OpenFacebookPage();
    steps(1.1f);
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(SessionTest, WithoutASocialPageNothingOpensAndTheLogSaysSoOnce) {
    std::vector<std::string> lines;
    auto old = Log::setSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    utils->settings.socialPageAddress.clear();
    scene.load();
    EXPECT_FALSE(utils->hasSocialPage());
    for (int press = 0; press < 3; ++press) {
        utils->OpenFacebookPage();
        steps(1.1f); // each press asks twice: at once and after the wait
    }
    Log::setSink(old);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"like button opens nothing: no social page is set up"}));
}

TEST_F(SessionTest, TheStorePageIsTheWebPrefixAndTheAppsIdentifier) {
    struct Case {
        const char* prefix;
        const char* app;
        const char* page;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=", "io.vorlance.game",
         "https://play.google.com/store/apps/details?id=io.vorlance.game"},
        {"https://play.google.com/store/apps/details?id=", "", ""},
        {"", "io.vorlance.game", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " + " + c.app);
        Scene s{1};
        auto* u = s.createObject("Utils2")->addComponent<Utils2>();
        u->settings.storeWebPrefix = c.prefix;
        // Set in each case though no expected address contains it: only the web prefix may show
        // up, and an empty prefix or identifier gives an empty address.
        u->settings.storeAppPrefix = "market://details?id=";
        u->settings.appIdentifier = c.app;
        s.load(); // the prefixes are taken at the start
        EXPECT_EQ(u->storePageAddress(), c.page);
    }
}

TEST_F(SessionTest, ASecondCopyRemovesItsObjectAndTheFirstStays) {
    GameObject* second = scene.createObject("Utils2 copy");
    second->addComponent<Utils2>();
    scene.load();
    scene.step(DT);
    EXPECT_EQ(Utils2::instance, utils);
    EXPECT_EQ(stored(), 1) << "only the first counts the launch";
}

} // namespace
