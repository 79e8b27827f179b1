// The cross-promotion client against the real local service on loopback, one case
// per way the service can misbehave, each ending as the client promises: a promotion
// with its icon, or nothing (and then only the failures worth a line are logged).
// Frames are paced in real time, so frame time and the service's delays agree, and
// every frame's work is timed: none may be held up by the network.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/PromoService.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/net/HttpClient.h"
#include "platform/render/Capture.h"
#include "platform/render/IconDecoder.h"
#include "platform/sdk/DeviceInfo.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/UrlOpener.h"
#include "platform/store/MemoryStore.h"
#include "services/CrossPromotionHandler.h"
#include "services/Security.h"
#include "services/Utils2.h"

using namespace vl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float DT = 1.0f / 60;
// A frame that waited on the network would wait seconds (the service stalls for good,
// look-ups take 3 s); a loaded machine under the sanitizers stretches an ordinary frame
// to a few hundred milliseconds, which must not count.
constexpr double SLOWEST_FRAME_MS = 1000;

// Puts the test doubles into the global Services and drives a real scene frame by frame.
// GoogleTest builds a new fixture for each test, so the store, the log and the list of promotions
// heard start empty every time.
class CrossPromotionClient : public ::testing::Test {
protected:
    test::TempFolder folder{"vl-promo"};
    std::string key = test::makeKey();
    test::Promotion promotion;
    MemoryStore store;
    ManualClock clock;
    RecordingUrlOpener opener;
    HttpClient http;
    std::unique_ptr<Scene> scene;
    CrossPromotionHandler* handler = nullptr;
    std::vector<std::string> logged;
    // A copy of one announced promotion, with the number of the frame in which it was announced,
    // so a test can measure how many frames an icon took.
    struct Heard {
        std::uint64_t frame;
        std::string appName, appUrl, appBundleId;
        std::shared_ptr<const Image> texture;
    };
    std::vector<Heard> heard;
    Event<const CrossPromotionResult&>::Token token = 0;
    // The longest single piece of work seen by timed(), in milliseconds; TearDown judges it.
    double slowestMs = 0;
    // When the next frame is due. It advances from its own last value and not from the present, so
    // a late frame shortens the following sleep and the pace stays at 60 frames a second on
    // average.
    Clock::time_point next;

    void SetUp() override {
        Services::setPrefs(&store);
        Services::setLocalClock(&clock);
        Services::setUrlOpener(&opener);
        Services::setHttp(&http);
        clock.now = 1'000'000;
        Security::setSecret(key);
        CrossPromotionHandler::appIdentifier = "org.vorlance.test";
        // Keeps warnings and worse only. Tests that expect exactly one logged line, or none, rely
        // on lesser messages being dropped here.
        Log::setSink([this](LogLevel level, std::string_view m) {
            if (level >= LogLevel::Warning) logged.emplace_back(m);
        });
        // The event is static and outlives the fixture, and the callback captures this, so the
        // token is kept for TearDown to unsubscribe with.
        token =
            CrossPromotionHandler::OnCrossPromotionSuccess.subscribe([this](const CrossPromotionResult& r) {
                // Reads the frame number from the scene, so the event may only fire while a scene
                // exists; launch() assigns it before loading.
                heard.push_back({scene->time().frameCount, r.appName, r.appUrl, r.appBundleId, r.texture});
            });
        promotion.writeTo(folder);
        folder.write(promotion.icon, test::pngBytes(test::makeIcon(64, 230)));
    }
    void TearDown() override {
        // The scene goes first, while the services its components were launched with are still
        // installed. The sink, key, address and service pointers below are global, and left in
        // place they would carry over into the next test or point into a destroyed fixture.
        scene.reset();
        CrossPromotionHandler::OnCrossPromotionSuccess.unsubscribe(token);
        Log::setSink({});
        Security::setSecret({});
        CrossPromotionHandler::crossPromotionURL.clear();
        Services::setHttp(nullptr);
        Services::setUrlOpener(nullptr);
        Services::setLocalClock(nullptr);
        Services::setPrefs(nullptr);
        // Checked here so that it holds for every test on this fixture, whatever else the test
        // looks at.
        EXPECT_LT(slowestMs, SLOWEST_FRAME_MS) << "a frame waited on the network";
    }

    // The scene the game has for this: the session counter and the client, with the
    // HTTP client polled before every frame. Loading it counts the launch's session,
    // which starts the first fetch.
    void launch(const test::PromoService& service) {
        ASSERT_FALSE(service.base().empty()) << "the local service did not start";
        CrossPromotionHandler::crossPromotionURL = service.base();
        scene = std::make_unique<Scene>(5);
        scene->createObject("Utils2")->addComponent<Utils2>();
        handler = scene->createObject("CrossPromotionHandler")->addComponent<CrossPromotionHandler>();
        scene->addSystem(&http);
        // Restarts the pacing for each launch. A test that launches several times would otherwise
        // keep an old due time and run its first frames without sleeping until it had caught up.
        next = Clock::now();
        timed([&] { scene->load(); });
    }
    // Runs f and keeps its duration if it is the longest so far. Sleeping between frames stays
    // outside, so only the scene's own work counts.
    template <typename F> void timed(F&& f) {
        const auto t0 = Clock::now();
        f();
        slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // One frame of 1/60 s, started 1/60 s after the last one.
    void frame() {
        // 16667 microseconds is 1/60 s rounded to a whole microsecond.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
        timed([&] { scene->step(DT); });
    }
    // Frames until the fetch has ended (bounded: 15 s of frames).
    void runFetch() {
        // Stops as soon as the handler reports the end. If 900 frames pass first, the expectation
        // below fails and the test does not hang.
        for (int i = 0; i < 900 && handler->isFetching(); ++i)
            frame();
        EXPECT_FALSE(handler->isFetching());
    }
    // A return to the app after a minute away: a new session.
    void newSession() {
        // Only the manual clock moves, so the minute costs no real time. It must move between the
        // pause and the return, because that gap is the length of the absence. Both calls are
        // timed, since the new fetch may start inside them.
        timed([&] {
            scene->applicationPause(true);
            clock.now += 61;
            scene->applicationPause(false);
        });
    }
    std::string allLogged() const {
        std::string s;
        for (const auto& l : logged)
            s += l + "\n";
        return s;
    }
};

// ---------------------------------------------------------------------------

struct Misbehaviour {
    // One row of the table: what the service is told to do wrong, whether a promotion must still
    // arrive, and what the log must then hold.
    const char* name;
    std::vector<std::string> faults;
    bool delivers;
    const char* logs; // nullptr: nothing logged; otherwise a part of the one line
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const Misbehaviour& m, std::ostream* os) { *os << m.name; }

class CrossPromotionFaults : public CrossPromotionClient,
                             public ::testing::WithParamInterface<Misbehaviour> {};

// Checks three outcomes together: the event, the result held in the handler's statics, and the
// log. A failed fetch has to leave the first two empty, so that no half-read promotion can be
// seen.
TEST_P(CrossPromotionFaults, EndAsPromised) {
    const Misbehaviour& m = GetParam();
    // The service has to be running before launch(), which takes the address from it and starts
    // the first fetch while loading the scene.
    test::PromoService service(folder.path, key, m.faults);
    launch(service);
    runFetch();
    if (m.delivers) {
        ASSERT_EQ(heard.size(), 1u) << allLogged();
        EXPECT_EQ(heard[0].appName, promotion.appName);
        EXPECT_EQ(heard[0].appUrl, promotion.appUrl);
        EXPECT_EQ(heard[0].appBundleId, promotion.appBundleId);
        ASSERT_TRUE(heard[0].texture);
        EXPECT_EQ(heard[0].texture->w, 64);
        EXPECT_TRUE(CrossPromotionHandler::CrosspromoLoaded());
        ASSERT_TRUE(CrossPromotionHandler::Result());
        EXPECT_EQ(CrossPromotionHandler::Result()->appName, promotion.appName);
    } else {
        EXPECT_TRUE(heard.empty());
        EXPECT_FALSE(CrossPromotionHandler::CrosspromoLoaded());
        EXPECT_FALSE(CrossPromotionHandler::Result());
    }
    if (m.logs) {
        // Exactly one line, so a failure reported twice fails as well as one not reported.
        ASSERT_EQ(logged.size(), 1u) << allLogged();
        EXPECT_NE(logged[0].find(m.logs), std::string::npos) << logged[0];
        EXPECT_EQ(logged[0].find(key), std::string::npos) << "the key is never logged";
    } else {
        EXPECT_TRUE(logged.empty()) << allLogged();
    }
}

// The table falls into two groups of failures. Those in transporting the first answer, from a late
// answer to an endless redirect, are silent; an answer that arrives but cannot be used, and every
// trouble with the icon, logs one line. The time limit for the answer lies between the delays of 1
// and 7. Where only "icon: " is expected, the rest of the wording is left open. The names become
// parts of test names, so they may hold only letters, digits and underscores, without repeats.
INSTANTIATE_TEST_SUITE_P(
    Service, CrossPromotionFaults,
    ::testing::Values(
        Misbehaviour{"Behaves", {}, true, nullptr},
        Misbehaviour{"AnswersLateButInTime", {"late:1"}, true, nullptr},
        Misbehaviour{"AnswersTooLate", {"late:7"}, false, nullptr},
        Misbehaviour{"Stalls", {"stall"}, false, nullptr},
        Misbehaviour{"SendsEmptyBody", {"empty"}, false, nullptr},
        Misbehaviour{"FailsWithStatus", {"status:500"}, false, nullptr},
        Misbehaviour{"SendsAHugeBody", {"huge"}, false, nullptr},
        Misbehaviour{"ClosesMidAnswer", {"close"}, false, nullptr},
        Misbehaviour{"RedirectsToAFile", {"redirect:file:///etc/passwd"}, false, nullptr},
        Misbehaviour{"RedirectsForEver", {"redirect:/loop"}, false, nullptr},
        Misbehaviour{"SendsGarbage", {"garbage"}, false, "not JSON"},
        Misbehaviour{"SendsNoBase64", {"not-base64"}, false, "not Base64"},
        Misbehaviour{"UsesAnotherKey", {"wrong-key"}, false, "does not decrypt"},
        Misbehaviour{"SendsWrongTypes", {"bad-types"}, false, "icon: not an http or https address"},
        Misbehaviour{"StallsOnTheIcon", {"icon-stall"}, false, "icon download timed out"},
        Misbehaviour{"SendsABrokenIcon", {"icon-broken"}, false, "icon: the PNG does not decode"},
        Misbehaviour{"SendsAGiantIcon", {"icon-giant"}, false, "larger than 1024 x 1024 pixels"},
        Misbehaviour{"SendsAHugeIcon", {"icon-huge"}, false, "icon: the response is larger than"},
        Misbehaviour{"ClosesMidIcon", {"icon-close"}, false, "icon: "},
        Misbehaviour{"MissesTheIcon", {"icon-status:404"}, false, "icon: HTTP status 404"},
        Misbehaviour{"RedirectsTheIconToAFile", {"icon-redirect:file:///etc/passwd"}, false, "icon: "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST_F(CrossPromotionClient, SendsThisDevicesRecord) {
    test::PromoService service(folder.path, key);
    launch(service);
    runFetch();
    ASSERT_EQ(heard.size(), 1u) << allLogged();
    const auto seen = service.requests();
    ASSERT_FALSE(seen.empty());
    const auto& record = seen[0].at("record");
    // Asked of the same store the client was given, so both sides look up the identifier in one
    // place.
    EXPECT_EQ(record.at("udid"), DeviceInfo::uniqueIdentifier(store));
    EXPECT_EQ(record.at("udid").get<std::string>().size(), 32u);
    EXPECT_EQ(record.at("os"), DeviceInfo::platformName());
    EXPECT_EQ(record.at("bundleId"), "org.vorlance.test");
    // The store is new, so the launch counts as session 1.
    EXPECT_EQ(record.at("sessionId"), 1);
    // The record held and the one announced are two records with the same contents.
    const CrossPromotionResult& held = *CrossPromotionHandler::Result();
    EXPECT_EQ(held.appName, heard[0].appName);
    // Compares the shared pointers, not the pixels: both records must refer to one decoded image.
    EXPECT_EQ(held.texture, heard[0].texture);
}

// Read back on the worker thread: a few frames after the answer, and no download.
TEST_F(CrossPromotionClient, ACachedIconArrivesSoonAfterTheAnswerWithoutADownload) {
    test::PromoService service(folder.path, key);
    launch(service);
    runFetch();
    ASSERT_EQ(heard.size(), 1u) << allLogged();
    // The key is made of the bundle, the icon's file stem and the version, here
    // org.example.puzzle, puzzle and 3.
    EXPECT_TRUE(store.hasKey("org.example.puzzle-puzzle-3"));

    newSession();
    // The new session drops the earlier promotion at once, before its own answer has come.
    EXPECT_FALSE(CrossPromotionHandler::CrosspromoLoaded());
    std::uint64_t answered = 0;
    for (int i = 0; i < 600 && handler->isFetching(); ++i) {
        // The count of finished requests rises in the frame that takes the answer. With the icon
        // coming from the store no second request follows, so the last frame noted here is the
        // answer's.
        const std::uint64_t before = http.finished();
        frame();
        if (http.finished() > before) answered = scene->time().frameCount;
    }
    ASSERT_EQ(heard.size(), 2u) << allLogged();
    EXPECT_GE(heard[1].frame, answered);
    // 30 frames are half a second, room for the worker thread to read and decode the stored icon.
    EXPECT_LE(heard[1].frame, answered + 30);
    // One download over both sessions, the one from the first.
    EXPECT_EQ(service.count("/icons/puzzle.png"), 1) << "the second icon came from the store";
    EXPECT_EQ(heard[1].texture->w, 64);
}

TEST_F(CrossPromotionClient, AHigherVersionDownloadsAgainUnderANewKey) {
    test::PromoService service(folder.path, key);
    launch(service);
    runFetch();
    ASSERT_EQ(heard.size(), 1u) << allLogged();
    const std::string first = store.getString("org.example.puzzle-puzzle-3");
    ASSERT_FALSE(first.empty());

    // Only the version and the picture change; the icon's address stays the same. A second request
    // for it therefore shows that the version alone decides whether the stored copy is used. The
    // new icon is 32 pixels wide instead of 64, which tells the two apart.
    promotion.version = 4;
    // The files are rewritten while the service runs, and the next session must already receive
    // the new ones.
    promotion.writeTo(folder);
    folder.write(promotion.icon, test::pngBytes(test::makeIcon(32, 10)));
    newSession();
    runFetch();
    ASSERT_EQ(heard.size(), 2u) << allLogged();
    EXPECT_EQ(service.count("/icons/puzzle.png"), 2);
    EXPECT_EQ(heard[1].texture->w, 32);
    EXPECT_EQ(store.getString("org.example.puzzle-puzzle-3"), first) << "the old entry stays";
    // Entries are stored as Base64 of the PNG's bytes, so undoing both steps must give the
    // 32-pixel icon.
    const auto cached = Security::fromBase64(store.getString("org.example.puzzle-puzzle-4"));
    EXPECT_EQ(decodePng(cached).w, 32);
}

TEST_F(CrossPromotionClient, ADamagedCachedIconIsDownloadedAgain) {
    const Image giant(2000, 1, 4); // a real PNG, but wider than any icon
    // Three depths of damage: text that is not Base64, a whole PNG that exceeds the size limit,
    // and valid Base64 holding just the first four bytes of a PNG.
    const std::string bad[] = {"not Base64 at all", Security::toBase64(encodePng(giant)),
                               Security::toBase64(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'})};
    for (const std::string& value : bad) {
        // Written before launch(), because loading the scene starts the fetch that looks for this
        // entry.
        store.setString("org.example.puzzle-puzzle-3", value);
        logged.clear();
        heard.clear();
        // A new service for each pass, so its request count starts from zero and 1 below means one
        // download in this pass.
        test::PromoService service(folder.path, key);
        launch(service);
        runFetch();
        ASSERT_EQ(heard.size(), 1u) << allLogged();
        EXPECT_EQ(service.count("/icons/puzzle.png"), 1);
        ASSERT_EQ(logged.size(), 1u) << allLogged();
        EXPECT_NE(logged[0].find("downloaded again"), std::string::npos) << logged[0];
        // The damaged entry has been overwritten under the same key with the good 64-pixel icon.
        EXPECT_EQ(decodePng(Security::fromBase64(store.getString("org.example.puzzle-puzzle-3"))).w, 64);
        // Ends this scene before the next launch. launch() constructs the new Scene before its
        // assignment destroys the old one, so two would otherwise exist at once.
        scene.reset();
    }
}

TEST_F(CrossPromotionClient, ASessionChangeAbandonsTheFetch) {
    // With echoSession the service puts the session's number into the app name, which shows below
    // whose answer was heard.
    test::PromoService service(folder.path, key, {"late:1.5"}, /*echoSession=*/true);
    launch(service);
    // 18 frames are 0.3 s, well inside the 1.5 s the service waits, so the first fetch is still
    // open when the session changes.
    for (int i = 0; i < 18; ++i)
        frame();
    // Makes sure the first request has reached the service; otherwise the test could pass without
    // any answer to abandon.
    ASSERT_TRUE(service.awaitCount("/api/ads", 1));
    newSession();
    runFetch();
    ASSERT_EQ(heard.size(), 1u) << allLogged();
    EXPECT_EQ(heard[0].appName, promotion.appName + " #2") << "only the second session's answer is heard";
    EXPECT_EQ(service.count("/api/ads"), 2);
    // The first answer arrives in the meantime and is never read.
    for (int i = 0; i < 60; ++i)
        frame();
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(CrossPromotionClient, WithoutAKeyNothingIsAsked) {
    test::PromoService service(folder.path, key);
    // SetUp has set a key, and it must be gone before launch(), since loading already starts the
    // first fetch.
    Security::setSecret({});
    launch(service);
    // Half a second of frames, so that a request wrongly sent would have time to show in the
    // count.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_FALSE(handler->isFetching());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(service.count("/api/ads"), 0);
}

// ---------------------------------------------------------------------------

TEST(CrossPromotionRecords, TheIconKeyIsBundleStemAndVersion) {
    struct Case {
        const char* url;
        int version;
        const char* key;
    };
    // The stem is the last part of the path without its query and its last extension: icon.big.png
    // gives icon.big, and the dot in the folder v1.2 does not count. An empty address gives an
    // empty stem, so the two separators and the minus of -4 stand together as three dashes.
    const Case cases[] = {
        {"https://cdn.example/icons/puzzle.png", 3, "org.example.puzzle-puzzle-3"},
        {"https://cdn.example/icons/icon.big.png", 1, "org.example.puzzle-icon.big-1"},
        {"https://cdn.example/v1.2/icon", 0, "org.example.puzzle-icon-0"},
        {"https://cdn.example/icon.png?size=512", 12, "org.example.puzzle-icon-12"},
        {"", -4, "org.example.puzzle---4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrossPromotionHandler::iconCacheKey("org.example.puzzle", c.url, c.version), c.key)
            << c.url;
}

TEST(CrossPromotionRecords, RecordsAreCompactInFieldOrder) {
    EXPECT_EQ(promo::toJson(CrossPromotionGetData{"a1b2c3d4", "Android", "org.example.arena", 4}),
              R"({"udid":"a1b2c3d4","os":"Android","bundleId":"org.example.arena","sessionId":4})");
    EXPECT_EQ(promo::toJson(CrossPromotionPostData{"a1b2c3d4", "Android", "org.example.arena", 4, "click",
                                                   "org.example.puzzle"}),
              R"({"udid":"a1b2c3d4","os":"Android","bundleId":"org.example.arena","sessionId":4,)"
              R"("type":"click","appBundleId":"org.example.puzzle"})");
    // A quote, a backslash and a newline must come out escaped, while empty strings and a negative
    // session are written as they are.
    EXPECT_EQ(promo::toJson(CrossPromotionGetData{"q\"\\\n", "", "", -1}),
              R"({"udid":"q\"\\\n","os":"","bundleId":"","sessionId":-1})");
    EXPECT_EQ(promo::envelope("QUJD+/=="), R"({"data":"QUJD+/=="})");
}

TEST(CrossPromotionRecords, WhatCannotBeReadIsLeftEmpty) {
    struct Case {
        std::string json;
        CrossPromotionServiceResult read;
    };
    const std::string longName(300, 'n');
    // Each field is judged alone, and a bad one falls back to empty or 0 without spoiling the
    // rest: the 300-letter name is dropped but its version 1 is kept. Unknown fields are ignored.
    // A version has to be a whole number that fits 32 bits, so 3.5 and 4294967296, which is 2 to
    // the 32nd, give 0, while the lowest value, -2147483648, passes.
    const Case cases[] = {
        {R"({"imageUrl":"https://x/i.png","appName":"P","appUrl":"https://x","appBundleId":"b","version":7})",
         {"https://x/i.png", "P", "https://x", "b", 7}},
        {R"({"appName":"P","extra":[1,2,3]})", {"", "P", "", "", 0}},
        {R"({"imageUrl":7,"appName":{"a":1},"appUrl":null,"appBundleId":true,"version":"7"})",
         {"", "", "", "", 0}},
        {R"({"version":3.5})", {"", "", "", "", 0}},
        {R"({"version":4294967296})", {"", "", "", "", 0}},
        {R"({"version":-2147483648})", {"", "", "", "", -2147483648}},
        {R"({"appName":")" + longName + R"(","version":1})", {"", "", "", "", 1}},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto r = promo::readServiceResult(c.json, why);
        ASSERT_TRUE(r) << c.json << ": " << why;
        EXPECT_EQ(*r, c.read) << c.json;
    }
    // Here the record as a whole is refused, with a reason: the text must be one complete JSON
    // object with nothing after it.
    for (const char* notARecord : {"", "[]", "42", "{", "{\"a\":1} trailing", "\"text\""}) {
        std::string why;
        EXPECT_FALSE(promo::readServiceResult(notARecord, why)) << notARecord;
        EXPECT_FALSE(why.empty());
    }
}

// Only PNG and JPEG pass, and only at a size their header states within bounds; SDL
// could read a BMP too, but the gate never lets one reach a decoder.
TEST(IconGate, OnlyPngAndJpegOfASaneSizeDecode) {
    const Image icon = test::makeIcon(40, 200);
    // Encodes the icon with the given SDL writer into memory and returns just the bytes written,
    // or an empty vector if the writer fails.
    auto saved = [&](auto save) {
        // The surface borrows the icon's pixels and does not copy them, so the icon has to outlive
        // it; freeing the surface leaves them alone. The pitch is four bytes for each pixel of a
        // row.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.px.data()), icon.w,
                                                            icon.h, 32, icon.w * 4, SDL_PIXELFORMAT_RGBA32);
        std::vector<std::uint8_t> out(64 * 1024);
        // A memory stream of fixed size cannot grow. The 40 x 40 bitmap needs 6400 bytes of pixels
        // plus headers, far below 64 KiB.
        SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
        const bool ok = save(s, rw);
        // The stream's position after writing is the encoded length. The savers are passed 0 for
        // their last stream flag, so they leave the stream open for this call.
        out.resize(ok ? static_cast<std::size_t>(SDL_RWtell(rw)) : 0);
        SDL_RWclose(rw);
        SDL_FreeSurface(s);
        return out;
    };
    const auto png = encodePng(icon);
    const auto jpeg = saved([](SDL_Surface* s, SDL_RWops* rw) { return IMG_SaveJPG_RW(s, rw, 0, 90) == 0; });
    const auto bmp = saved([](SDL_Surface* s, SDL_RWops* rw) { return SDL_SaveBMP_RW(s, rw, 0) == 0; });
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(bmp.empty());
    // One pixel beyond the limit of 1024, in width only.
    const auto wide = encodePng(Image(1025, 2, 4));
    // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so 60 bytes still state a valid
    // size. The picture passes the size check and fails only in the decoder.
    const std::vector<std::uint8_t> cut(png.begin(), png.begin() + 60);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* why; // nullptr: decodes to 40 x 40
    };
    const Case cases[] = {
        {"png", png, nullptr},
        {"jpeg", jpeg, nullptr},
        {"bmp", bmp, "neither a PNG nor a JPEG"},
        {"nothing", {}, "neither a PNG nor a JPEG"},
        {"too wide", wide, "larger than 1024 x 1024"},
        {"cut after the header", cut, "the PNG does not decode"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto img = decodeIcon(c.bytes, CrossPromotionHandler::MAX_ICON_SIDE, why);
        if (!c.why) {
            ASSERT_TRUE(img) << c.name << ": " << why;
            EXPECT_EQ(img->w, 40);
            EXPECT_EQ(img->h, 40);
            // The size read from the header alone must agree with the decoded picture, as it is
            // what the limit is judged by.
            EXPECT_EQ(readPictureHeader(c.bytes).width, 40) << c.name;
        } else {
            EXPECT_FALSE(img) << c.name;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        }
    }
    std::string why;
    // Only the PNG is compared pixel by pixel; JPEG is lossy, so for it the size is all that is
    // checked.
    EXPECT_EQ(decodeIcon(png, 1024, why)->px, icon.px) << "a PNG decodes to its own pixels";
}

} // namespace
