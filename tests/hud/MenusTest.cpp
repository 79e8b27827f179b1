// The records screen's buttons and cards on the whole game, pressed as a player
// presses them (a pointer down and up through the UI system): the bigger start and
// what it grants, the advertisement that holds the match still, the message every
// button answers with, the control choice and the how-to-play card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Game.h"
#include "base/CameraFollow.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "hud/AdCard.h"
#include "hud/DesktopAds.h"
#include "hud/HudControls.h"
#include "hud/Minimap.h"
#include "hud/SettingsCard.h"
#include "hud/Toast.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"
#include "platform/render/RenderWorld.h"
#include "platform/sdk/RecordingAnalytics.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/ShareSheet.h"
#include "platform/sdk/UrlOpener.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"
#include "tests/support/GameLaunch.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

constexpr float DT = 1.0f / 60;

// A headless game on a screen of `size` pixels, storing nothing.
std::unique_ptr<Game> gameOnAScreen(Vec2 size, std::string& error) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.screenWidth = static_cast<int>(size.x);
    opt.screenHeight = static_cast<int>(size.y);
    return Game::create(opt, error);
}

struct DataDir {
    fs::path path;
    explicit DataDir(const std::string& name)
        : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~DataDir() { fs::remove_all(path); }
    void settings(const std::string& json) const { std::ofstream(path / "settings.json") << json; }
};

// The game on a data folder, with the UI system a window would have, and the
// services a player would see the effects of recorded.
struct Menus {
    RecordingAnalytics analytics;
    RecordingUrlOpener opener;
    RecordingShareSheet sheet;
    std::unique_ptr<Game> game;
    std::unique_ptr<UISystem> ui;
    GameManager* gm = nullptr;

    explicit Menus(const fs::path& dir, std::uint64_t seed = 21) {
        game = test::launchGame(seed, dir.string());
        ui = std::make_unique<UISystem>(*game->scene, *game->render);
        Services::setAnalytics(&analytics);
        Services::setUrlOpener(&opener);
        Services::setShareSheet(&sheet);
        gm = GameManager::Instance;
        step();
    }
    ~Menus() {
        ui.reset();
        game.reset();
        Services::setUrlOpener(nullptr);
        Input::get().reset();
    }
    const GameSceneRefs& refs() const { return game->refs; }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            Input::get().beginFrame();
            game->step(DT);
        }
    }
    Vec2 centreOf(const GameObject* o) const { return o->getComponent<RectLayout>()->screenRect.centre(); }
    // A press and release on the button, where it is drawn; false when something lies over it.
    bool click(Button* button) {
        ui->layoutNow();
        const Vec2 at = centreOf(button->gameObject());
        if (ui->receiverAt(at) != button->gameObject()) return false;
        ui->pointerDown(UIEventSink::MOUSE_POINTER, at);
        ui->pointerUp(UIEventSink::MOUSE_POINTER, at);
        return true;
    }
    void press(void (Input::*key)()) {
        Input::get().beginFrame();
        (Input::get().*key)();
        game->step(DT);
    }
    bool shown(const GameObject* o) const { return o->activeInHierarchy(); }
    std::string toast() const { return refs().toast->showing() ? refs().toast->label->text : std::string(); }
    // The player's knight killed, and the records screen back after its death effect.
    void dieAndWait() {
        Knight* player = gm->player;
        if (player->gameObject()->activeSelf() && !player->isDead) player->die(); // unless a bot was first

        for (int i = 0; i < 200 && !shown(gm->deadScene); ++i)
            step();
        ASSERT_TRUE(shown(gm->deadScene));
    }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const RecordedEvent& e : analytics.events())
            names.push_back(e.name);
        return names;
    }
};

std::string labelOf(Button* b) { return b->gameObject()->findChild("Label")->getComponent<UIText>()->text; }

} // namespace

TEST(Menus, TheBiggerStartGrantsItsHeadStartAndPlayDoesNot) {
    struct Case {
        const char* title;
        bool bigger;
        int score;
        float spear; // shipped tuning: initial 1, maximum 10
        const char* toast;
    } cases[] = {
        {"play after closing the offer", false, 0, 1.0f, ""},
        // A kill's growth for 300 points: 1 + (300 / 50 - 1) x 0.25 + 0.1.
        {"the bigger start", true, 300, 2.35f, "+300 head start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DataDir dir("vl-menus-grant");
        dir.settings(R"({"adsEnabled": false})");
        Menus m(dir.path);
        GameManager* gm = m.gm;
        EXPECT_EQ(m.game->ads, nullptr) << "no network when switched off";
        ASSERT_TRUE(m.click(m.refs().howToCloseButton));
        m.step(150); // long past any advertisement's load
        ASSERT_TRUE(m.click(m.refs().playButton));
        m.dieAndWait();
        ASSERT_TRUE(m.shown(gm->startBiggerArea));
        EXPECT_EQ(labelOf(m.refs().biggerStartButton), "START BIGGER  +300");

        if (c.bigger) {
            ASSERT_TRUE(m.click(m.refs().biggerStartButton));
        } else {
            ASSERT_TRUE(m.click(m.refs().closeBiggerButton));
            ASSERT_TRUE(m.click(m.refs().playButton));
        }
        m.step();
        Knight* player = gm->player;
        ASSERT_TRUE(player->gameObject()->activeSelf());
        EXPECT_EQ(AdCard::onScreen(), nullptr);
        EXPECT_FALSE(m.game->heldStill());
        EXPECT_EQ(player->score, c.score);
        EXPECT_EQ(gm->playerScore, c.score);
        EXPECT_EQ(gm->playerKillCount, 0) << "a head start kills no one";
        EXPECT_NEAR(player->spearSize, c.spear, 1e-4f);
        EXPECT_EQ(gm->playerScoreText->text, std::to_string(c.score));
        EXPECT_EQ(gm->leaderBoardPlayerScoreText->text, std::to_string(c.score));
        EXPECT_EQ(m.toast(), c.toast);
        // A longer lance shows more of the arena, as after any kill.
        m.step(60);
        const float zoom = m.refs().camera->orthographicSize;
        if (c.bigger) {
            EXPECT_GT(zoom, m.game->config.initialZoomFactor + 0.5f);
        } else {
            EXPECT_FLOAT_EQ(zoom, m.game->config.initialZoomFactor);
        }
    }
}

TEST(Menus, TheAdvertisementHoldsTheMatchStillUntilThePlayerClosesIt) {
    enum class Close { Click, Escape };
    for (const Close how : {Close::Click, Close::Escape}) {
        SCOPED_TRACE(how == Close::Click ? "closed by a click" : "closed by Escape");
        DataDir dir("vl-menus-ad");
        Menus m(dir.path);
        GameManager* gm = m.gm;
        ASSERT_NE(m.game->ads, nullptr);
        ASSERT_TRUE(m.click(m.refs().howToCloseButton));
        m.step(150); // the first advertisement loads in 2 s of game time
        ASSERT_TRUE(m.click(m.refs().playButton));
        m.dieAndWait();

        ASSERT_TRUE(m.click(m.refs().biggerStartButton));
        AdCard* ad = AdCard::onScreen();
        ASSERT_EQ(ad, m.refs().adCard);
        EXPECT_EQ(m.game->ads->shownCount(), 1);
        ASSERT_TRUE(gm->player->gameObject()->activeSelf()) << "the match starts beneath the card";
        EXPECT_EQ(gm->player->score, 300);

        // Held: no game time passes, nothing moves, whatever the controls say.
        GameObject* bot = gm->knights[0];
        const double time = m.game->scene->time().time;
        const Vec3 playerAt = gm->player->gameObject()->position(), botAt = bot->position();
        Input::get().setRawAxes(1, 0);
        const Vec2 stickAt = m.centreOf(gm->joyStick->gameObject()->child(0));
        m.ui->pointerDown(7, stickAt);
        EXPECT_FALSE(gm->joyStick->held) << "the card takes the press";
        m.ui->pointerUp(7, stickAt);
        m.step(90);
        EXPECT_TRUE(m.game->heldStill());
        EXPECT_EQ(m.game->scene->time().time, time);
        EXPECT_EQ(gm->player->gameObject()->position(), playerAt);
        EXPECT_EQ(bot->position(), botAt);
        EXPECT_EQ(gm->playerDieTime, 0);
        EXPECT_EQ(m.toast(), "+300 head start") << "the message waits beneath the card";
        GameObject* camera = m.refs().cameraFollow->gameObject();
        EXPECT_LT(Vec2::distance(camera->position().xy(), playerAt.xy()), 1e-3f)
            << "the camera waits on the knight beneath the card";

        if (how == Close::Click)
            ASSERT_TRUE(m.click(ad->closeButton));
        else
            m.press(&Input::pressCancel);
        EXPECT_EQ(AdCard::onScreen(), nullptr);
        // No catching up once the card is gone: the camera keeps on the knight from the first frame.
        for (int f = 0; f < 10; ++f) {
            m.step();
            EXPECT_LT(Vec2::distance(camera->position().xy(), gm->player->position2D()), 1.5f)
                << "frame " << f;
        }
        EXPECT_NEAR(m.game->scene->time().time, time + 10 * DT, 1e-4);
        EXPECT_NE(gm->player->gameObject()->position(), playerAt);
        EXPECT_NEAR(gm->playerDieTime, 10 * DT, 1e-4);
        Input::get().setRawAxes(0, 0);

        // Dead again before the renewed advertisement has loaded: nothing to show, the match goes on.
        m.dieAndWait();
        ASSERT_TRUE(m.click(m.refs().biggerStartButton));
        EXPECT_EQ(AdCard::onScreen(), nullptr);
        EXPECT_EQ(m.game->ads->shownCount(), 1);
        m.step(150);
        EXPECT_FALSE(m.game->heldStill());
        // ... and once it has, the next bigger start shows it.
        m.dieAndWait();
        ASSERT_TRUE(m.click(m.refs().biggerStartButton));
        EXPECT_NE(AdCard::onScreen(), nullptr);
        EXPECT_EQ(m.game->ads->shownCount(), 2);
    }
}

TEST(Menus, EveryButtonAnswersOnScreen) {
    using ButtonRef = Button* GameSceneRefs::*;
    struct Case {
        const char* title;
        const char* settings;
        std::vector<ButtonRef> presses;
        std::vector<std::string> events;
        std::vector<std::string> opened;
        std::string toast; // its beginning
    } cases[] = {
        {"like, no page set up",
         "{}",
         {&GameSceneRefs::likeButton},
         {"UI_Button_facebook_like"},
         {},
         "No page set up"},
        {"like",
         R"({"socialPageAddress": "https://social.example/vorlance"})",
         {&GameSceneRefs::likeButton},
         {"UI_Button_facebook_like"},
         {"https://social.example/vorlance"},
         "Opening the page\u2026"},
        {"rate, no app identifier", "{}", {&GameSceneRefs::rateButton}, {}, {}, "No page set up"},
        {"rate",
         R"({"appIdentifier": "io.vorlance.game"})",
         {&GameSceneRefs::rateButton},
         {},
         {"https://play.google.com/store/apps/details?id=io.vorlance.game"},
         "Opening the store page\u2026"},
        {"share the screenshot",
         "{}",
         {&GameSceneRefs::shareButton, &GameSceneRefs::shareShotButton},
         {"UI_POPUP_Leaderboard", "UI_Button_Facebook_Screenshot"},
         {},
         "Saved to "},
        {"post the screenshot",
         "{}",
         {&GameSceneRefs::shareButton, &GameSceneRefs::postShotButton},
         {"UI_POPUP_Leaderboard", "UI_Button_Twitter_Screenshot"},
         {},
         "Posting is not available: use SHARE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DataDir dir("vl-menus-buttons");
        dir.settings(c.settings);
        Menus m(dir.path);
        ASSERT_TRUE(m.click(m.refs().howToCloseButton));
        m.analytics.clear();
        EXPECT_EQ(m.toast(), "");
        for (ButtonRef b : c.presses) {
            ASSERT_TRUE(m.click(m.refs().*b));
            m.step(); // a capture runs at the end of the frame
        }
        EXPECT_EQ(m.eventNames(), c.events);
        EXPECT_EQ(m.opener.opened, c.opened);
        EXPECT_EQ(m.toast().substr(0, c.toast.size()), c.toast);
        EXPECT_TRUE(m.shown(m.gm->deadScene)) << "back on the records screen";
        if (c.toast == "Saved to ") {
            ASSERT_EQ(m.sheet.shared.size(), 1u);
            EXPECT_TRUE(fs::exists(m.sheet.shared[0].filePath));
            EXPECT_NE(m.toast().find("cache"), std::string::npos) << m.toast();
        }
        m.step(150); // held 2 s, faded in 0.4 s
        EXPECT_FALSE(m.refs().toast->showing());
    }
}

// A page's share sheet downloads the picture: the player hears that, not a folder of
// the page's own file system.
TEST(Menus, AShareSheetThatSaysWhereThePictureWentIsHeardInsteadOfTheFolder) {
    DataDir dir("vl-menus-told");
    dir.settings("{}");
    Menus m(dir.path);
    m.sheet.told = "No share sheet: downloaded as \"shared img.png\"";
    ASSERT_TRUE(m.click(m.refs().howToCloseButton));
    for (Button* b : {m.refs().shareButton, m.refs().shareShotButton}) {
        ASSERT_TRUE(m.click(b));
        m.step();
    }
    ASSERT_EQ(m.sheet.shared.size(), 1u);
    EXPECT_EQ(m.toast(), m.sheet.told);
}

TEST(Menus, TheControlChoiceIsStoredAppliedAtOnceAndKeptForTheNextLaunch) {
    DataDir dir("vl-menus-controls");
    auto onLeft = [](Menus& m, const GameObject* o) {
        m.ui->layoutNow();
        return m.centreOf(o).x < m.game->render->screenSize().x / 2;
    };
    {
        Menus m(dir.path);
        GameManager* gm = m.gm;
        ASSERT_TRUE(m.click(m.refs().howToCloseButton));
        ASSERT_TRUE(m.click(m.refs().settingsButton));
        ASSERT_TRUE(m.shown(gm->settingsScene));
        SettingsCard* card = m.refs().settingsCard;
        EXPECT_TRUE(card->lit(SettingsCard::Floating));
        EXPECT_TRUE(card->lit(SettingsCard::Standard));

        struct Step {
            SettingsCard::Option press;
            int stored;
            bool fixed, leftHanded;
        } steps[] = {
            {SettingsCard::Fixed, 1, true, false},      {SettingsCard::LeftHanded, 3, true, true},
            {SettingsCard::Floating, 2, false, true},   {SettingsCard::Standard, 0, false, false},
            {SettingsCard::LeftHanded, 2, false, true}, {SettingsCard::Fixed, 3, true, true},
        };
        GameObject* boost = gm->boostButton->gameObject();
        GameObject* base = gm->joyStick->gameObject()->child(0);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.stored);
            ASSERT_TRUE(m.click(card->options[s.press]));
            EXPECT_EQ(m.game->prefs->getInt(PrefKeys::ControllerId), s.stored);
            EXPECT_TRUE(card->lit(s.press));
            EXPECT_EQ(gm->joyStick->floating, !s.fixed);
            // The HUD is hidden on the records screen; it is laid out where the match will show it.
            gm->inGameScene->setActive(true);
            EXPECT_EQ(onLeft(m, boost), s.leftHanded);
            EXPECT_EQ(onLeft(m, base), !s.leftHanded);
            EXPECT_EQ(onLeft(m, gm->joyStick->gameObject()), !s.leftHanded) << "the thumb's zone moves too";
            gm->inGameScene->setActive(false);
        }
        m.press(&Input::pressCancel);
        EXPECT_FALSE(m.shown(gm->settingsScene)) << "Escape closes the card";
        EXPECT_TRUE(m.shown(gm->deadScene));
    }

    Menus m(dir.path);
    GameManager* gm = m.gm;
    EXPECT_FALSE(m.shown(gm->tutorialScene)) << "how to play was seen at the first launch";
    ASSERT_TRUE(m.click(m.refs().playButton));
    m.step();
    EXPECT_TRUE(onLeft(m, gm->boostButton->gameObject())) << "the stored layout, applied at start";
    // A fixed joystick steers from the press, its base where it rests.
    const Vec2 base = m.centreOf(gm->joyStick->gameObject()->child(0));
    m.ui->pointerDown(5, base + Vec2{60, 0});
    m.ui->layoutNow();
    EXPECT_GT(Input::get().getAxisRaw("Horizontal"), 0.4f);
    EXPECT_EQ(m.centreOf(gm->joyStick->gameObject()->child(0)), base);
    m.ui->pointerUp(5, base + Vec2{60, 0});
}

TEST(Menus, AStoredLayoutOutsideTheKnownOnesIsTheFirstLayout) {
    struct Case {
        int stored;
        bool fixed, leftHanded;
    } cases[] = {
        {3, true, true},
        // Not read as bits: each of these would give 3.
        {7, false, false},
        {-1, false, false},
        {99, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        DataDir dir("vl-menus-stored");
        {
            Menus first(dir.path);
            first.game->prefs->setInt(PrefKeys::ControllerId, c.stored);
        }
        Menus m(dir.path);
        EXPECT_EQ(m.refs().hudControls->current(), (ControlChoice{c.fixed, c.leftHanded}));
        EXPECT_EQ(m.gm->joyStick->floating, !c.fixed);
    }
}

TEST(Menus, HowToPlayComesOverTheRecordsScreenOnTheFirstLaunchOnly) {
    enum class Close { Click, Enter, Escape };
    for (const Close how : {Close::Click, Close::Enter, Close::Escape}) {
        SCOPED_TRACE(static_cast<int>(how));
        DataDir dir("vl-menus-howto");
        {
            Menus m(dir.path);
            GameManager* gm = m.gm;
            ASSERT_TRUE(m.shown(gm->tutorialScene));
            EXPECT_TRUE(m.shown(gm->deadScene)) << "the records screen lies beneath";
            EXPECT_FALSE(m.click(m.refs().playButton)) << "the card takes the press";
            if (how == Close::Click)
                ASSERT_TRUE(m.click(m.refs().howToCloseButton));
            else
                m.press(how == Close::Enter ? &Input::pressSubmit : &Input::pressCancel);
            EXPECT_FALSE(m.shown(gm->tutorialScene));
            EXPECT_FALSE(gm->player->gameObject()->activeSelf()) << "closing it starts nothing";
            EXPECT_EQ(m.game->prefs->getInt(PrefKeys::HowToPlaySeen), 1);
        }
        Menus m(dir.path);
        GameManager* gm = m.gm;
        EXPECT_FALSE(m.shown(gm->tutorialScene));
        // Still there from the settings card, which makes way for it.
        ASSERT_TRUE(m.click(m.refs().settingsButton));
        ASSERT_TRUE(m.click(m.refs().howToPlayButton));
        EXPECT_TRUE(m.shown(gm->tutorialScene));
        EXPECT_FALSE(m.shown(gm->settingsScene));
        ASSERT_TRUE(m.click(m.refs().howToCloseButton));
        EXPECT_TRUE(m.click(m.refs().playButton));
    }
}

TEST(DesktopAds, AnAdvertisementLoadsItsTimeAfterItIsAskedForOnceTheNetworkStarted) {
    struct Case {
        const char* title;
        const char* applicationId;
        double waited;
        bool destroyed;
        bool loaded;
    } cases[] = {
        {"not yet", "app", 1.99, false, false},
        {"in time", "app", 2.0, false, true},
        {"destroyed", "app", 5.0, true, false},
        {"never started", "", 5.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        double now = 10;
        DesktopAds ads([&now] { return now; }, 2.0);
        ads.start(c.applicationId);
        auto ad = ads.createInterstitial("unit");
        now += 1; // created earlier than it is loaded: the wait runs from the load
        ad->load();
        now += c.waited;
        if (c.destroyed) ad->destroy();
        EXPECT_EQ(ad->isLoaded(), c.loaded);
        ad->show(); // with no card to show it on
        EXPECT_EQ(ads.shownCount(), 0);
    }
}

TEST(Menus, TheMinimapIsSwitchedInTheSettingsAndKeptForTheNextLaunch) {
    DataDir dir("vl-menus-minimap");
    {
        Menus m(dir.path);
        GameObject* map = m.refs().minimap->map;
        EXPECT_TRUE(map->activeSelf()) << "shown until the player hides it";
        ASSERT_TRUE(m.click(m.refs().howToCloseButton));
        ASSERT_TRUE(m.click(m.refs().settingsButton));
        SettingsCard* card = m.refs().settingsCard;
        ASSERT_TRUE(m.click(card->minimapOptions[1]));
        EXPECT_FALSE(map->activeSelf());
        EXPECT_EQ(m.game->prefs->getInt(PrefKeys::MinimapHidden), 1);
        ASSERT_TRUE(m.click(card->minimapOptions[0]));
        EXPECT_TRUE(map->activeSelf());
        ASSERT_TRUE(m.click(card->minimapOptions[1]));
        m.step();
    }
    Menus m(dir.path);
    EXPECT_FALSE(m.refs().minimap->map->activeSelf()) << "the stored choice, at the next launch";
    ASSERT_TRUE(m.click(m.refs().playButton));
    m.step(30);
    EXPECT_FALSE(m.refs().minimap->map->activeInHierarchy());
}

// A phone held sideways is the smallest screen: every button a thumb can press and every
// text of the HUD large enough there.
TEST(Menus, AtPhoneSizeEveryButtonTakesAThumbAndEveryHudTextReads) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.screenWidth = 844;
    opt.screenHeight = 390;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    UISystem ui(*game->scene, *game->render);
    // Every screen and card at once, as each would show.
    GameObject* canvas = game->refs.canvas->gameObject();
    std::vector<GameObject*> all{canvas};
    for (size_t i = 0; i < all.size(); ++i) {
        all[i]->setActive(true);
        for (size_t c = 0; c < all[i]->childCount(); ++c)
            all.push_back(all[i]->child(c));
    }
    ui.layoutNow();
    const float scale = game->refs.canvas->scaleFactor({844, 390});
    int buttons = 0;
    for (GameObject* o : all) {
        if (o->getComponent<Button>()) {
            ++buttons;
            EXPECT_GE(o->getComponent<RectLayout>()->screenRect.h, 48.0f)
                << o->name() << " under " << o->parent()->name();
        }
    }
    EXPECT_GE(buttons, 20);
    std::vector<UIText*> hud;
    game->refs.gameManager->inGameScene->getComponentsInChildren<UIText>(hud);
    ASSERT_FALSE(hud.empty());
    for (const UIText* t : hud)
        EXPECT_GE(t->fontSize * scale, 16.0f) << t->gameObject()->name() << " \"" << t->text << "\"";
}

// Every caption of every button, on every screen and card, drawn inside its button at
// a phone's size held sideways and upright: the longest texts the game shows included.
TEST(Menus, EveryButtonCaptionFitsItsButtonSidewaysAndUpright) {
    const Vec2 sizes[] = {{844, 390}, {390, 844}};
    for (const Vec2 size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
        std::string error;
        auto game = gameOnAScreen(size, error);
        ASSERT_TRUE(game) << error;
        UISystem ui(*game->scene, *game->render);
        GameObject* canvas = game->refs.canvas->gameObject();
        std::vector<GameObject*> all{canvas};
        for (size_t i = 0; i < all.size(); ++i) {
            all[i]->setActive(true);
            for (size_t c = 0; c < all[i]->childCount(); ++c)
                all.push_back(all[i]->child(c));
        }
        game->step(DT);                          // laid out
        ui.drawOverlay(game->render->painter()); // drawn as a window draws it (headless: measured)
        int captions = 0;
        for (GameObject* o : all) {
            if (!o->getComponent<Button>() || !o->activeInHierarchy()) continue;
            const Rect b = o->getComponent<RectLayout>()->screenRect;
            std::vector<UIText*> texts;
            o->getComponentsInChildren<UIText>(texts);
            for (const UIText* t : texts) {
                if (t->text.empty() || !t->gameObject()->activeInHierarchy()) continue;
                ++captions;
                const Rect d = ui.drawnText(t->gameObject());
                const float ends = std::min(b.h * 0.5f, b.w * 0.2f) * 0.5f; // a pill's round ends
                EXPECT_GT(d.w, 0) << "\"" << t->text << "\" not drawn";
                EXPECT_GE(d.x, b.x + ends - 0.5f) << "\"" << t->text << "\" on " << o->name();
                EXPECT_LE(d.x + d.w, b.x + b.w - ends + 0.5f) << "\"" << t->text << "\" on " << o->name();
                EXPECT_LE(d.h, b.h + 0.5f) << "\"" << t->text << "\" on " << o->name();
                // Shrunk, a caption still reads: 12 pixels and more held sideways (held
                // upright the canvas is the upright layout's to size).
                if (size.x > size.y) {
                    EXPECT_GE(d.h, 12.0f) << "\"" << t->text << "\" on " << o->name();
                }
            }
        }
        EXPECT_GE(captions, 20);
    }
}

// The player's own row shows the whole name after its rank, however long (within the
// name's limit) and however wide its letters, clear of the score beside it.
TEST(Menus, ThePlayersScoreboardRowKeepsAWideNameClearOfTheScore) {
    const Vec2 sizes[] = {{844, 390}, {390, 844}, {1280, 720}};
    for (const Vec2 size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
        std::string error;
        auto game = gameOnAScreen(size, error);
        ASSERT_TRUE(game) << error;
        GameManager* gm = game->refs.gameManager;
        const std::string wide(static_cast<size_t>(game->config.screens.nameLimit), 'W');
        gm->startGame();
        game->refs.player->SetName(wide);
        UISystem ui(*game->scene, *game->render);
        for (int i = 0; i < 3; ++i)
            game->step(DT);
        ui.drawOverlay(game->render->painter());
        ASSERT_TRUE(gm->leaderboardPlayerArea->activeInHierarchy()) << "a rank below fifth before a score";
        EXPECT_EQ(gm->leaderBoardPlayerNameText->text, std::to_string(gm->playerRank) + ". " + wide);
        const Rect name = ui.drawnText(gm->leaderBoardPlayerNameText->gameObject());
        const Rect score = ui.drawnText(gm->leaderBoardPlayerScoreText->gameObject());
        const Rect row = gm->leaderboardPlayerArea->getComponent<RectLayout>()->screenRect;
        EXPECT_GT(name.w, 0);
        EXPECT_GE(name.x, row.x);
        EXPECT_LE(name.x + name.w, score.x) << "the name runs into the score";
        EXPECT_LE(name.h, row.h + 0.5f);
    }
}

// The offer after a death pulses; at the top of its pulse it still keeps a thumb's width
// (40 px) from its close control, which is a thumb's size itself, held sideways on a
// phone and in a desktop window.
TEST(Menus, TheOffersCloseControlIsAThumbWideAndAThumbAwayFromThePulse) {
    const Vec2 sizes[] = {{844, 390}, {1280, 720}};
    for (const Vec2 size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.x << "x" << size.y);
        std::string error;
        auto game = gameOnAScreen(size, error);
        ASSERT_TRUE(game) << error;
        UISystem ui(*game->scene, *game->render);
        GameManager* gm = game->refs.gameManager;
        if (gm->tutorialScene) gm->tutorialScene->setActive(false);
        gm->defaultPlayButton->setActive(false);
        gm->startBiggerArea->setActive(true); // as the game over leaves it
        GameObject* offer = game->refs.biggerStartButton->gameObject();
        GameObject* close = game->refs.closeBiggerButton->gameObject();
        float least = 1e9f, largest = 0;
        for (int frame = 0; frame < 60 * 3; ++frame) { // a whole pulse and more
            game->step(DT);
            ui.layoutNow();
            const Rect o = offer->getComponent<RectLayout>()->screenRect;
            const Rect c = close->getComponent<RectLayout>()->screenRect;
            const float pulse = offer->localScale().x;
            largest = std::max(largest, pulse);
            const float right = o.centre().x + o.w * pulse * 0.5f;
            least = std::min(least, c.x - right);
            ASSERT_GE(c.w, 48.0f);
            ASSERT_GE(c.h, 48.0f);
            // A tap in the gap lands on neither.
            const Vec2 gap{(right + c.x) * 0.5f, c.centre().y};
            ASSERT_EQ(ui.receiverAt(gap), nullptr) << "frame " << frame;
        }
        EXPECT_GE(largest, 1.09f) << "the offer pulsed";
        EXPECT_GE(least, 40.0f) << "from the pulsing offer to its close control";
    }
}

// The scoreboard's leader row carries the crown, beside the name of the knight that wears
// the crown in the arena; no other row does.
TEST(Menus, TheLeadersRowCarriesTheCrownOfTheKnightWearingIt) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.screenWidth = 844;
    opt.screenHeight = 390;
    opt.seed = 5;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    UISystem ui(*game->scene, *game->render);
    GameManager* gm = game->refs.gameManager;
    gm->startGame();
    for (int i = 0; i < 120; ++i)
        game->step(DT);
    ui.layoutNow();
    std::vector<UIImage*> images;
    gm->leaderBoard->getComponentsInChildren<UIImage>(images);
    std::vector<const UIImage*> crowns;
    for (const UIImage* img : images)
        if (img->style == UIImage::Style::Icon && img->icon == Shape::Crown) crowns.push_back(img);
    ASSERT_EQ(crowns.size(), 1u) << "one crown on the board";
    ASSERT_TRUE(crowns[0]->gameObject()->activeInHierarchy());
    const Rect crown = crowns[0]->gameObject()->getComponent<RectLayout>()->screenRect;
    EXPECT_GE(crown.w, 16.0f) << "large enough to read";
    int beside = -1;
    for (size_t r = 0; r < 5; ++r) {
        const Rect row = gm->leaderboardNames[r]->gameObject()->getComponent<RectLayout>()->screenRect;
        if (crown.centre().y >= row.y && crown.centre().y < row.y + row.h) beside = static_cast<int>(r);
    }
    EXPECT_EQ(beside, 0) << "the crown sits beside the first row";
    std::string wearer;
    for (GameObject* bot : gm->knights) {
        const Knight* k = bot->getComponent<Knight>();
        if (k->crownSlot && k->crownSlot->color.a == 1) wearer = bot->name();
    }
    ASSERT_FALSE(wearer.empty());
    EXPECT_EQ(gm->leaderboardNames[0]->text.substr(0, 3), "1. ");
    EXPECT_EQ(gm->leaderboardNames[0]->text.substr(3, 12), wearer.substr(0, 12));
}
