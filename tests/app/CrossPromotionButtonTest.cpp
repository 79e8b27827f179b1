// The cross-promotion button as the game has it: the whole game, headless, on a data
// folder whose settings.json points at the local service on loopback (key made up
// here). Frames are paced in real time while the network is involved, and each
// frame's work is timed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../support/PromoService.h"
#include "app/Game.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/UrlOpener.h"
#include "platform/store/SqliteStore.h"
#include "platform/ui/UI.h"
#include "services/CrossPromotionButton.h"
#include "services/CrossPromotionHandler.h"

#include <SDL.h>
#include <SDL_image.h>
#include <filesystem>
#include <gmock/gmock.h>

using namespace vl;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float DT = 1.0f / 60;

class PromotionButton : public ::testing::Test {
protected:
    test::TempFolder folder{"vl-promo-folder"};
    test::TempFolder data{"vl-promo-data"};
    std::string key = test::makeKey();
    test::Promotion promotion;
    RecordingUrlOpener opener;
    ManualClock clock;
    std::unique_ptr<Game> game;
    CrossPromotionButton* button = nullptr;
    double slowestMs = 0;
    Clock::time_point next;

    void SetUp() override {
        promotion.writeTo(folder);
        folder.write(promotion.icon, test::pngBytes(test::makeIcon(64, 230)));
        clock.now = 5'000'000;
        Services::setLocalClock(&clock);
        Services::setUrlOpener(&opener);
    }
    void TearDown() override {
        game.reset();
        Services::setUrlOpener(nullptr);
        Services::setLocalClock(nullptr);
        // A frame that waited on the network would wait seconds; a loaded machine under the
        // sanitizers stretches an ordinary one to a few hundred milliseconds.
        EXPECT_LT(slowestMs, 1000) << "a frame waited on the network";
    }

    void launch(const test::PromoService& service) {
        ASSERT_FALSE(service.base().empty());
        data.write("settings.json", nlohmann::json{{"crossPromotionURL", service.base()},
                                                   {"crossPromotionKey", key},
                                                   {"appIdentifier", "org.vorlance.test"}}
                                        .dump());
        GameOptions opt;
        opt.assetsDir = VL_ASSETS_DIR;
        opt.dataDir = data.path.string();
        std::string error;
        timed([&] { game = Game::create(opt, error); });
        ASSERT_TRUE(game) << error;
        button = game->refs.crossPromotionButton;
        ASSERT_TRUE(button && button->buttonRect && button->appIcon && button->appName);
        next = Clock::now();
    }
    template <typename F> void timed(F&& f) {
        const auto t0 = Clock::now();
        f();
        slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // One frame; paced: 1/60 s after the last one, as a window would run it.
    void frame(bool paced = true) {
        if (paced) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        timed([&] { game->step(DT); });
    }
    // Frames until the promotion has arrived (bounded: 10 s unless told).
    bool untilLoaded(int frames = 600) {
        for (int i = 0; i < frames && !CrossPromotionHandler::CrosspromoLoaded(); ++i)
            frame();
        return CrossPromotionHandler::CrosspromoLoaded();
    }
    void seconds(float s, bool paced = true) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5f); ++i)
            frame(paced);
    }
    void newSession() {
        game->scene->applicationPause(true);
        clock.now += 61;
        game->scene->applicationPause(false);
    }
    float x() const { return button->buttonRect->anchoredPosition.x; }
    float scale() const { return button->appIcon->gameObject()->localScale().x; }
};

TEST_F(PromotionButton, SlidesInWithTheIconAndNameThenPulsesEveryTenSeconds) {
    test::PromoService service(folder.path, key);
    launch(service);
    EXPECT_EQ(x(), button->hiddenX()) << "out of view until a promotion arrives";
    EXPECT_LT(x() + button->buttonRect->sizeDelta.x, 0);
    ASSERT_TRUE(untilLoaded());

    // The slide: steady, and at x = 25 exactly within half a second.
    float last = x();
    int frames = 0;
    for (; frames < 60 && x() != CrossPromotionButton::SHOWN_X; ++frames) {
        frame(false);
        EXPECT_GE(x(), last);
        last = x();
    }
    EXPECT_EQ(x(), CrossPromotionButton::SHOWN_X);
    EXPECT_LE(frames, 32);
    EXPECT_EQ(button->appName->text, promotion.appName);
    const auto& picture = button->appIcon->picture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->w, CrossPromotionButton::ICON_PIXELS);
    EXPECT_EQ(picture->at(0, 0)[3], 0) << "rounded corners";
    const std::uint8_t* inside = picture->at(picture->w / 4, picture->h / 4);
    EXPECT_EQ(inside[0], 230) << "the promoted icon's own pixels";
    EXPECT_EQ(inside[3], 255);

    // The pulse: rest 10 s, up to exactly 1.1 in 0.3 s, back to exactly 1.0.
    std::vector<float> grew; // seconds since the slide ended when a pulse began
    float peak = 1;
    bool wasUp = false;
    for (int i = 1; i <= 60 * 21; ++i) {
        frame(false);
        const bool up = scale() != 1.0f;
        if (up && !wasUp) grew.push_back(i * DT);
        peak = std::max(peak, scale());
        wasUp = up;
    }
    ASSERT_EQ(grew.size(), 2u);
    EXPECT_NEAR(grew[0], 10 - frames * DT, 0.1);
    EXPECT_NEAR(grew[1] - grew[0], 10.6, 0.1);
    EXPECT_EQ(peak, CrossPromotionButton::PULSE_SCALE);
    EXPECT_EQ(scale(), 1.0f);
}

TEST_F(PromotionButton, AClickReportsItselfAndOpensTheAddressOnce) {
    test::PromoService service(folder.path, key);
    launch(service);
    ASSERT_TRUE(untilLoaded());
    button->button->click();
    for (int i = 0; i < 300 && opener.opened.empty(); ++i)
        frame();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], promotion.appUrl);
    ASSERT_EQ(service.count("/api/action"), 1);
    for (const auto& r : service.requests()) {
        if (r.at("path") != "/api/action") continue;
        EXPECT_EQ(r.at("record").at("type"), "click");
        EXPECT_EQ(r.at("record").at("appBundleId"), promotion.appBundleId);
        EXPECT_EQ(r.at("record").at("bundleId"), "org.vorlance.test");
    }
    seconds(6, false);
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(PromotionButton, AReportThatNeverCompletesOpensOnceAfterFiveSeconds) {
    test::PromoService service(folder.path, key, {"action-stall"});
    launch(service);
    ASSERT_TRUE(untilLoaded());
    button->button->click();
    // The first frame at which the summed frame time exceeds 5 s.
    int expected = 0;
    for (float sum = 0; !(sum > CrossPromotionHandler::CLICK_TIME_OUT); ++expected)
        sum += DT;
    int opened = 0;
    for (int i = 1; i <= 60 * 8; ++i) {
        frame(false);
        if (!opened && !opener.opened.empty()) opened = i;
    }
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(PromotionButton, ANewSessionHidesItAndDropsAClickStillReporting) {
    test::PromoService service(folder.path, key, {"action-stall", "late:0.5"});
    launch(service);
    ASSERT_TRUE(untilLoaded());
    seconds(1);
    button->button->click();
    seconds(1);
    newSession();
    EXPECT_EQ(x(), button->hiddenX());
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_FALSE(CrossPromotionHandler::CrosspromoLoaded());
    // Hidden while the new promotion is on its way; the dropped click never opens.
    for (int i = 0; i < 20; ++i) {
        frame();
        EXPECT_EQ(x(), button->hiddenX());
    }
    seconds(7);
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(x(), CrossPromotionButton::SHOWN_X) << "the next promotion shows it again";
}

TEST_F(PromotionButton, ANewSessionDuringTheSlideLeavesItHidden) {
    test::PromoService service(folder.path, key, {"late:1"});
    launch(service);
    ASSERT_TRUE(untilLoaded());
    frame();
    frame();
    ASSERT_GT(x(), button->hiddenX());
    ASSERT_LT(x(), CrossPromotionButton::SHOWN_X);
    newSession();
    seconds(0.8f);
    EXPECT_EQ(x(), button->hiddenX());
    EXPECT_EQ(scale(), 1.0f);
}

} // namespace

namespace {

std::string noiseJpeg(int side) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 24, SDL_PIXELFORMAT_RGB24);
    std::uint32_t seed = 7;
    for (int y = 0; y < side; ++y) {
        auto* row = static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch;
        for (int x = 0; x < side * 3; ++x)
            row[x] = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    std::vector<char> buf(4 << 20);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    IMG_SaveJPG_RW(s, rw, 0, 27);
    const auto size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return {buf.data(), static_cast<std::size_t>(std::max<Sint64>(size, 0))};
}

std::vector<std::string> iconKeys(const std::filesystem::path& db) {
    SqliteStore store(db.string());
    std::vector<std::string> icons;
    for (const std::string& k : store.keys())
        if (CrossPromotionHandler::isIconCacheKey(k)) icons.push_back(k);
    return icons;
}

} // namespace

// The largest icon there is, noise that no compression shrinks: decoded, encoded for the
// store and shrunk for the button off the main thread; the button shows that copy.
TEST_F(PromotionButton, ANoiseIconOfTheLargestSizeArrivesAndShowsWhatTheWorkerMade) {
    promotion.icon = "noise.jpg";
    promotion.writeTo(folder);
    folder.write(promotion.icon, noiseJpeg(1024));
    test::PromoService service(folder.path, key);
    launch(service);
    // The worker's part takes long in a build with the sanitizers: a minute at most.
    ASSERT_TRUE(untilLoaded(3600));
    const auto& held = *CrossPromotionHandler::Result();
    EXPECT_EQ(held.texture->w, 1024);
    ASSERT_TRUE(held.shownIcon);
    EXPECT_EQ(button->appIcon->picture, held.shownIcon) << "the frame that shows it only draws it";
    EXPECT_EQ(button->appIcon->picture->w, CrossPromotionButton::ICON_PIXELS);
    game.reset();
    EXPECT_THAT(iconKeys(data.path / "prefs.db"), ::testing::ElementsAre("org.example.puzzle-noise-3"));
}

// Each new version replaces the one before the previous, in the transaction that adds
// it; a store that holds more from an earlier build is pruned when the game starts.
TEST_F(PromotionButton, TheStoreKeepsTheCurrentIconAndThePreviousOne) {
    {
        SqliteStore old((data.path / "prefs.db").string());
        for (int v = 1; v <= 4; ++v)
            old.setString("org.old.app-icon-" + std::to_string(v), "not a picture");
    }
    test::PromoService service(folder.path, key);
    launch(service);
    EXPECT_THAT(game->prefs->keys(), ::testing::Not(::testing::Contains("org.old.app-icon-2")));
    ASSERT_TRUE(untilLoaded());
    for (int version = 4; version <= 5; ++version) {
        promotion.version = version;
        promotion.writeTo(folder);
        newSession();
        ASSERT_TRUE(untilLoaded());
        seconds(0.5f);
    }
    game.reset();
    EXPECT_THAT(iconKeys(data.path / "prefs.db"),
                ::testing::ElementsAre("org.example.puzzle-puzzle-4", "org.example.puzzle-puzzle-5"));
}
