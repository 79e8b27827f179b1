// One frame of the game in its window saved as a PNG, on a fixed 1/60 s clock so two
// builds draw the same frame and their pictures can be compared pixel for pixel:
//
//   frame_shot OUT.png DATA_DIR [--match] [--frames N] [--gl] [--seed S] [--size WxH]
//              [--safe-area T,R,B,L] [--turn-at N] [--screen NAME] [--settings] [--panels]
//              [--daily DAY] [--toast TEXT]
//
// DATA_DIR is used as it is (copy a seeded one first: the game writes to it). Without
// --match the window stays on the records screen; with it the autopilot plays. The
// software renderer unless --gl; SDL_VIDEODRIVER picks the video driver. --size sets the
// window in points (1280x720), --safe-area the display's insets in points, --turn-at the
// frame at which the window turns (its width and height swapped), as a phone turned.
// --screen shows one of the screens over the records screen for the last frames:
// records, death (the death card and a cross-promotion), settings, howto, rankings,
// popup (the screenshot's), ad, move (the online rankings card's MOVE panel), watch (the
// last match watched again, a match played to its end first: give --match), watch-paused,
// watch-catching-up. --panels prints the share of
// the screen each panel over the match covers, and of all of them together. --daily plays that day's arena
// (YYYY-MM-DD), whose records screen after a death offers PLAY and DAILY rather than the
// bigger start. --toast says TEXT in the message toast for the last frames.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "app/MatchWatch.h"
#include "app/WatchControls.h"
#include "app/Window.h"
#include "hud/AdCard.h"
#include "hud/DeathCard.h"
#include "hud/LeaderboardScreen.h"
#include "hud/Toast.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"
#include "services/CrossPromotionButton.h"

using namespace vl;

namespace {

// The screen as a player meets it: the records screen under the cards over it.
void showScreen(Game& game, const std::string& name) {
    GameManager* gm = GameManager::Instance;
    const GameSceneRefs& refs = game.refs;
    for (GameObject* o : {gm->settingsScene, gm->tutorialScene, gm->screenShotPopUp, refs.rankings->panel,
                          refs.adCard->gameObject()})
        o->setActive(false);
    const bool death = name == "death" || name == "popup";
    const bool offer = death && game.dailyDate().empty();
    gm->deadScene->setActive(true);
    gm->inGameScene->setActive(false);
    gm->startBiggerArea->setActive(offer);
    gm->defaultPlayButton->setActive(!offer);
    refs.deathCard->card->setActive(death);
    offerWatchOnDeathCard(refs, death);
    if (death) {
        refs.deathCard->killerName->text = "Larkspur";
        refs.deathCard->killerSpear->text = "with a long spear";
        for (UIText* t : {refs.deathCard->rank, refs.deathCard->largestSpear, refs.deathCard->kills,
                          refs.deathCard->score, refs.deathCard->time})
            t->text = "12";
    }
    if (CrossPromotionButton* promo = refs.crossPromotionButton; promo && promo->buttonRect && death) {
        promo->buttonRect->anchoredPosition.x = promo->shownX();
        promo->appName->text = "Orbit";
    }
    if (name == "settings") gm->settingsScene->setActive(true);
    if (name == "howto") gm->tutorialScene->setActive(true);
    if (name == "rankings" || name == "move") refs.rankings->show();
    if (name == "move") refs.rankings->showMove(true);
    if (name == "popup") gm->screenShotPopUp->setActive(true);
    if (name == "ad") refs.adCard->gameObject()->setActive(true);
}

// Pixels of the screen under at least one of the rects, counted on a grid of cells.
double coveredShare(const Rect* rects, int n, Vec2 screen) {
    long covered = 0, all = 0;
    for (float y = 0.5f; y < screen.y; y += 1) {
        for (float x = 0.5f; x < screen.x; x += 1) {
            ++all;
            for (int i = 0; i < n; ++i)
                if (rects[i].contains({x, y})) {
                    ++covered;
                    break;
                }
        }
    }
    return all ? double(covered) / double(all) : 0;
}

// The in-match panels by name, each the share of the screen its rect covers.
void printPanels(Game& game) {
    const char* names[] = {"Stats", "LeaderBoard", "Minimap", "BoostButton", "BoostBar"};
    const Vec2 screen = game.render->screenSize();
    Rect rects[5];
    int n = 0;
    for (const char* name : names) {
        for (const auto& o : game.scene->objects()) {
            if (o->name() != name || !o->activeInHierarchy()) continue;
            const auto* r = o->getComponent<RectLayout>();
            if (!r) continue;
            rects[n] = r->screenRect;
            std::printf("%-12s %4.0fx%-4.0f %5.1f %% of the screen, %5.1f %% of its height\n", name,
                        r->screenRect.w, r->screenRect.h, 100 * coveredShare(&rects[n], 1, screen),
                        100 * r->screenRect.h / screen.y);
            ++n;
            break;
        }
    }
    std::printf("all panels   %5.1f %% of the screen\n", 100 * coveredShare(rects, n, screen));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: frame_shot OUT.png DATA_DIR [--match] [--frames N] [--gl] [--seed S] "
                             "[--size WxH] [--safe-area T,R,B,L] [--turn-at N] [--screen NAME] "
                             "[--settings] [--panels] [--daily DAY] [--toast TEXT]\n");
        return 2;
    }
    const std::string out = argv[1];
    bool match = false, gl = false, settings = false, panels = false;
    int frames = 300;
    std::uint64_t seed = 1;
    int width = 1280, height = 720, turnAt = -1;
    Insets safeArea;
    std::string screen, daily, toast;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--match"))
            match = true;
        else if (!std::strcmp(argv[i], "--gl"))
            gl = true;
        else if (!std::strcmp(argv[i], "--settings"))
            settings = true;
        else if (!std::strcmp(argv[i], "--panels"))
            panels = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 320 || height < 240) {
                std::fprintf(stderr, "frame_shot: --size wants WIDTHxHEIGHT, at least 320x240\n");
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--safe-area") && i + 1 < argc)
            std::sscanf(argv[++i], "%f,%f,%f,%f", &safeArea.top, &safeArea.right, &safeArea.bottom,
                        &safeArea.left);
        else if (!std::strcmp(argv[i], "--screen") && i + 1 < argc)
            screen = argv[++i];
        else if (!std::strcmp(argv[i], "--daily") && i + 1 < argc)
            daily = argv[++i];
        else if (!std::strcmp(argv[i], "--toast") && i + 1 < argc)
            toast = argv[++i];
        else if (!std::strcmp(argv[i], "--turn-at") && i + 1 < argc)
            turnAt = std::atoi(argv[++i]);
    }
    WindowConfig config;
    config.software = !gl;
    config.width = width;
    config.height = height;
    GameOptions options;
    options.assetsDir = VL_SHOT_ASSETS_DIR;
    options.dataDir = argv[2];
    options.seed = seed;
    options.dailyDate = daily;
    std::string error;
    auto w = WindowGame::open(config, options, match, error);
    if (!w) {
        std::fprintf(stderr, "frame_shot: %s\n", error.c_str());
        return 1;
    }
    w->setSafeArea(safeArea);
    for (int i = 0; i < frames; ++i) {
        if (i == turnAt) SDL_SetWindowSize(w->window().sdlWindow(), height, width);
        // The settings card opened over the records screen for the last frames.
        if (settings && i == frames - 10 && GameManager::Instance) {
            GameManager::Instance->CloseTutorial();
            GameManager::Instance->getSettingsScene();
        }
        if (!w->frame(1.0f / 60)) return 1;
    }
    if (screen.rfind("watch", 0) == 0) {
        // The last match watched again, some frames into it: one is played to its end first.
        Game& game = w->game();
        for (int i = 0; i < 60 * 600 && !game.canWatch(); ++i)
            if (!w->frame(1.0f / 60)) return 1;
        game.watchLastMatch();
        if (screen == "watch-catching-up") {
            for (int i = 0; i < 2; ++i)
                if (!w->frame(1.0f / 60)) return 1;
        }
        for (int i = 0;
             i < 60 * 60 && (!game.watching() || game.watch()->phase != MatchWatch::Phase::Showing); ++i)
            if (!w->frame(1.0f / 60)) return 1;
        for (int i = 0; i < 90 && game.watching() && screen != "watch-catching-up"; ++i)
            if (!w->frame(1.0f / 60)) return 1;
        if (screen == "watch-paused" && game.watching()) {
            game.toggleWatchPause();
            for (int i = 0; i < 5; ++i)
                if (!w->frame(1.0f / 60)) return 1;
        }
    } else if (!screen.empty() || !toast.empty()) {
        if (!screen.empty()) showScreen(w->game(), screen);
        if (!toast.empty() && w->game().refs.toast) w->game().refs.toast->say(toast);
        // The online rankings ask their server when shown: a local one answers within these.
        const bool asks = (screen == "rankings" || screen == "move") && w->game().refs.rankings->online;
        for (int i = 0; i < (asks ? 40 : 3); ++i) {
            if (asks) SDL_Delay(10);
            if (!w->frame(1.0f / 60)) return 1;
        }
    }
    if (panels) printPanels(w->game());
    // The frame just presented is still in the renderer's target.
    const Image img = w->game().render->captureFrame();
    if (!savePng(img, out)) {
        std::fprintf(stderr, "frame_shot: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
