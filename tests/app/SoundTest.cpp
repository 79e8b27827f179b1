// The match heard as a player hears it: the whole game on SDL's disk driver, each cue
// of a real match (a press, the start, a piece, a boost, a kill, the death) starting
// its own effect and nothing else, nothing while the app is paused, and the settings'
// switches pressed in the card, kept for the next launch on the same data folder.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Game.h"
#include "base/PoolManager.h"
#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "hud/SettingsCard.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

constexpr float DT = 1.0f / 60;

struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& name)
        : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The game with its sound through SDL's disk driver into `file`, and the UI a window has.
struct Heard {
    std::unique_ptr<Game> game;
    std::unique_ptr<UISystem> ui;
    GameManager* gm = nullptr;

    Heard(const fs::path& file, const std::string& dataDir = {}) {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        GameOptions opt;
        opt.assetsDir = VL_ASSETS_DIR;
        opt.dataDir = dataDir;
        opt.seed = 7;
        opt.audio = GameAudio::Start::Now;
        std::string error;
        game = Game::create(opt, error);
        EXPECT_TRUE(game) << error;
        ui = std::make_unique<UISystem>(*game->scene, *game->render);
        gm = game->refs.gameManager;
        step();
    }
    ~Heard() {
        ui.reset();
        game.reset();
        Input::get().reset();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            Input::get().beginFrame();
            game->step(DT);
        }
    }
    // A press and release where the button is drawn; false when something lies over it.
    bool click(Button* button) {
        ui->layoutNow();
        const Vec2 at = button->gameObject()->getComponent<RectLayout>()->screenRect.centre();
        if (ui->receiverAt(at) != button->gameObject()) return false;
        ui->pointerDown(UIEventSink::MOUSE_POINTER, at);
        ui->pointerUp(UIEventSink::MOUSE_POINTER, at);
        return true;
    }
    // How often each cue's effect has started.
    std::array<std::uint64_t, CUE_COUNT> started() const {
        std::array<std::uint64_t, CUE_COUNT> n{};
        for (int i = 0; i < CUE_COUNT; ++i)
            n[size_t(i)] = game->audio->audio().started(game->audio->clipOf(static_cast<Cue>(i)));
        return n;
    }
};

// Moves `killer` so that the tip of its spear lies on `victim`'s body.
void spearInto(Knight* killer, Knight* victim, float headingDegrees) {
    killer->body->setRotation(Quat::fromDegrees(headingDegrees + 180));
    const float tipOffset = killer->spear->getComponent<BoxCollider2D>()->offset().x;
    const Vec2 tip = killer->spear->transformPoint({tipOffset, 0}) - killer->position2D();
    const Vec2 at = victim->position2D() - tip;
    killer->gameObject()->setPosition({at.x, at.y, 0});
}

// Every other bot far from the scripted fight.
void clearAround(GameManager* gm, Vec2 centre, std::initializer_list<const Knight*> keep) {
    for (size_t i = 0; i < gm->knights.size(); ++i) {
        Knight* k = gm->knights[i]->getComponent<Knight>();
        if (std::find(keep.begin(), keep.end(), k) != keep.end()) continue;
        gm->knights[i]->setPosition({centre.x - 30 + static_cast<float>(i % 8) * 8,
                                     centre.y - 30 + static_cast<float>(i / 8) * 4, 0});
    }
}

// A bot in play, other than `other`.
Knight* livingBot(GameManager* gm, const Knight* other) {
    for (GameObject* o : gm->knights) {
        Knight* k = o->getComponent<Knight>();
        if (k != other && o->activeInHierarchy() && !k->isDead) return k;
    }
    return nullptr;
}

std::vector<float> readSamples(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), out.size() * sizeof(float), reinterpret_cast<char*>(out.data()));
    return out;
}

// The loudest sample the driver writes from `from` on, once `frames` more are out.
float loudestAfter(const fs::path& file, size_t from, size_t frames) {
    std::vector<float> s;
    for (int i = 0; i < 300; ++i) {
        s = readSamples(file);
        if (s.size() >= from + frames) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    float p = 0;
    for (size_t i = std::min(from, s.size()); i < s.size(); ++i)
        p = std::max(p, std::fabs(s[i]));
    return p;
}

// The cue's effect started `times` more and no other cue's did, Piece pickups aside
// where the knight may cross a piece on its way (`piecesMayCount`).
void expectOnly(const std::array<std::uint64_t, CUE_COUNT>& before,
                const std::array<std::uint64_t, CUE_COUNT>& after, Cue cue, std::uint64_t times,
                bool piecesMayCount = false) {
    for (int i = 0; i < CUE_COUNT; ++i) {
        const auto c = static_cast<Cue>(i);
        if (piecesMayCount && c == Cue::PieceCollected && c != cue) continue;
        EXPECT_EQ(after[size_t(i)] - before[size_t(i)], c == cue ? times : 0u) << "cue " << i;
    }
}

} // namespace

TEST(Sound, EveryCueOfARealMatchPlaysItsOwnEffectAndNothingPlaysWhilePaused) {
    const fs::path file = fs::temp_directory_path() / ("vl-sound-" + std::to_string(::getpid()) + ".raw");
    fs::remove(file);
    Heard h(file);
    ASSERT_FALSE(h.game->audio->audio().silent());
    ASSERT_STREQ(h.game->audio->audio().driver(), "disk");
    Knight* player = h.game->refs.player;
    GameManager* gm = h.gm;

    ASSERT_TRUE(h.click(h.game->refs.howToCloseButton));
    // Play: the press and the match's start.
    auto before = h.started();
    ASSERT_TRUE(h.click(h.game->refs.playButton));
    auto after = h.started();
    EXPECT_EQ(after[size_t(Cue::ButtonPressed)] - before[size_t(Cue::ButtonPressed)], 1u);
    EXPECT_EQ(after[size_t(Cue::MatchStart)] - before[size_t(Cue::MatchStart)], 1u);
    h.step(30);
    ASSERT_TRUE(player->gameObject()->activeInHierarchy());
    ASSERT_FALSE(player->isDead);
    EXPECT_GT(loudestAfter(file, 0, 8192), 0.05f) << "heard on the device";

    // A piece laid on the player's knight.
    player->gameObject()->setPosition({0, 0, 0});
    clearAround(gm, {0, 0}, {});
    h.step();
    GameObject* piece = nullptr;
    for (GameObject* p : PoolManager::Instance->activeList)
        if (p && p->activeInHierarchy() && PoolManager::Instance->pieceKindTagged(*p)) piece = p;
    ASSERT_TRUE(piece);
    before = h.started();
    piece->setPosition(player->gameObject()->position());
    h.step(2);
    EXPECT_GE(h.started()[size_t(Cue::PieceCollected)] - before[size_t(Cue::PieceCollected)], 1u);

    // The boost held: one start, however long it is held.
    before = h.started();
    Input::get().setEngineButton(true);
    h.step(20);
    Input::get().setEngineButton(false);
    h.step();
    expectOnly(before, h.started(), Cue::BoostStarted, 1, true);

    // The player spears a bot: the kill, and a buzz.
    Knight* victim = livingBot(gm, nullptr);
    victim->gameObject()->setPosition({3, 3, 0});
    victim->body->setRotation(Quat::fromDegrees(45 + 180)); // its spear away from the player
    player->gameObject()->setPosition({0, 0, 0});
    clearAround(gm, {0, 0}, {victim});
    spearInto(player, victim, 45);
    ASSERT_FALSE(victim->isDead);
    before = h.started();
    const int buzzes = h.game->audio->buzzes();
    const int kills = gm->playerKillCount;
    h.step();
    ASSERT_TRUE(victim->isDead);
    ASSERT_EQ(gm->playerKillCount, kills + 1);
    expectOnly(before, h.started(), Cue::Kill, 1, true);
    EXPECT_EQ(h.game->audio->buzzes(), buzzes + 1);

    // A bot spears the player: the death, and a buzz.
    h.step(10);
    Knight* killer = livingBot(gm, victim);
    killer->gainScore(9, true);
    clearAround(gm, player->position2D(), {killer});
    spearInto(killer, player, 200);
    before = h.started();
    h.step();
    ASSERT_TRUE(player->isDead);
    expectOnly(before, h.started(), Cue::PlayerDeath, 1, true);
    EXPECT_EQ(h.game->audio->buzzes(), buzzes + 2);

    // The app paused (the window loses focus, the tab is hidden): the frames that still
    // run, their presses and a new match are not heard, and the device writes silence.
    for (int i = 0; i < 240 && !gm->deadScene->activeSelf(); ++i)
        h.step();
    ASSERT_TRUE(gm->deadScene->activeSelf());
    h.game->scene->applicationPause(true);
    EXPECT_EQ(h.game->audio->audio().voicesPlaying(), 0);
    const size_t pausedAt = readSamples(file).size() + 4096; // what was mixed before may still come out
    before = h.started();
    const int buzzesBefore = h.game->audio->buzzes();
    if (gm->startBiggerArea->activeInHierarchy()) {
        ASSERT_TRUE(h.click(h.game->refs.closeBiggerButton));
    }
    ASSERT_TRUE(h.click(h.game->refs.playButton));
    h.step(30);
    ASSERT_TRUE(player->gameObject()->activeInHierarchy()) << "the match did start";
    Input::get().setEngineButton(true);
    h.step(5);
    Input::get().setEngineButton(false);
    h.step();
    expectOnly(before, h.started(), Cue::ButtonPressed, 0);
    EXPECT_EQ(h.game->audio->buzzes(), buzzesBefore);
    EXPECT_EQ(loudestAfter(file, pausedAt, 8192), 0.0f);

    // Back: heard again.
    h.game->scene->applicationPause(false);
    before = h.started();
    Input::get().setEngineButton(true);
    h.step(3);
    Input::get().setEngineButton(false);
    h.step();
    expectOnly(before, h.started(), Cue::BoostStarted, 1, true);
    fs::remove(file);
}

TEST(Sound, TheSettingsSwitchesAreKeptAcrossTwoLaunchesOnOneDataFolder) {
    TempDir dir("vl-sound-settings");
    const fs::path file = dir.path / "out.raw";
    {
        Heard h(file, dir.path.string());
        EXPECT_TRUE(h.game->audio->choice().sound) << "on until switched off";
        EXPECT_EQ(h.game->audio->choice().volume, FeedbackChoice::DEFAULT_VOLUME);
        ASSERT_TRUE(h.click(h.game->refs.howToCloseButton));
        ASSERT_TRUE(h.click(h.game->refs.settingsButton));
        SettingsCard* card = h.game->refs.settingsCard;
        ASSERT_TRUE(h.click(card->volumeSteps[0]));
        ASSERT_TRUE(h.click(card->volumeSteps[0]));
        EXPECT_EQ(card->volumeText->text, "60%");
        ASSERT_TRUE(h.click(card->vibrationOptions[1]));
        auto before = h.started();
        ASSERT_TRUE(h.click(card->soundOptions[1]));
        EXPECT_EQ(h.started(), before) << "switched off: its own press is not heard";
        ASSERT_TRUE(h.click(card->volumeSteps[1]));
        ASSERT_TRUE(h.click(card->volumeSteps[0]));
        EXPECT_EQ(h.started(), before);
        EXPECT_EQ(h.game->prefs->getInt(PrefKeys::SoundOff), 1);
        EXPECT_EQ(h.game->prefs->getInt(PrefKeys::VibrationOff), 1);
        EXPECT_EQ(h.game->prefs->getInt(PrefKeys::EffectsVolume), 60);
        h.step();
    }
    Heard h(file, dir.path.string());
    const FeedbackChoice c = h.game->audio->choice();
    EXPECT_FALSE(c.sound);
    EXPECT_FALSE(c.vibration);
    EXPECT_EQ(c.volume, 60);
    ASSERT_TRUE(h.click(h.game->refs.settingsButton));
    SettingsCard* card = h.game->refs.settingsCard;
    EXPECT_EQ(card->volumeText->text, "60%") << "the card shows the stored choice";
    auto fill = [](Button* b) { return b->gameObject()->getComponent<UIImage>()->color; };
    EXPECT_EQ(fill(card->soundOptions[1]), card->chosenFill);
    EXPECT_EQ(fill(card->soundOptions[0]), card->otherFill);
    EXPECT_EQ(fill(card->vibrationOptions[1]), card->chosenFill);

    // Switched on again: the press that does it is the first thing heard.
    auto before = h.started();
    ASSERT_TRUE(h.click(card->soundOptions[0]));
    expectOnly(before, h.started(), Cue::ButtonPressed, 1);
    EXPECT_EQ(h.game->prefs->getInt(PrefKeys::SoundOff), 0);
}

TEST(Sound, WithoutADeviceTheGameRunsSilentWithOneLineInTheLog) {
    struct Case {
        const char* title;
        const char* driver;
        GameAudio::Start start;
    } cases[] = {
        {"headless", "dummy", GameAudio::Start::Never},
        {"SDL's dummy driver", "dummy", GameAudio::Start::Now},
        {"no driver at all", "none", GameAudio::Start::Now},
        {"the page before a tap", "dummy", GameAudio::Start::AfterFirstTap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ::setenv("SDL_AUDIODRIVER", c.driver, 1);
        std::vector<std::string> lines;
        auto old = Log::setSink([&](LogLevel, std::string_view m) {
            if (m.starts_with("audio:")) lines.emplace_back(m);
        });
        {
            GameOptions opt;
            opt.assetsDir = VL_ASSETS_DIR;
            opt.audio = c.start;
            std::string error;
            auto game = Game::create(opt, error);
            ASSERT_TRUE(game) << error;
            UISystem ui(*game->scene, *game->render);
            for (int i = 0; i < 3; ++i) {
                Input::get().beginFrame();
                if (i == 1) Input::get().pointerPress({10, 10}); // the first tap
                game->step(DT);
            }
            game->refs.playButton->click();
            game->step(DT);
            EXPECT_TRUE(game->audio->audio().silent());
            EXPECT_EQ(game->audio->audio().voicesPlaying(), 0);
        }
        Log::setSink(old);
        Input::get().reset();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        EXPECT_EQ(lines.size(), 1u);
        for (const std::string& l : lines)
            EXPECT_NE(l.find("runs silent"), std::string::npos) << l;
    }
}
