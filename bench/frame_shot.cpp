// One frame of the game in its window saved as a PNG, on a fixed 1/60 s clock so two
// builds draw the same frame and their pictures can be compared pixel for pixel:
//
//   frame_shot OUT.png DATA_DIR [--match] [--frames N] [--gl] [--seed S] [--size WxH]
//              [--safe-area T,R,B,L] [--turn-at N] [--screen NAME] [--settings] [--toast TEXT]
//
// DATA_DIR is used as it is (copy a seeded one first: the game writes to it). Without
// --match the window stays on the records screen; with it the autopilot plays. The
// software renderer unless --gl; SDL_VIDEODRIVER picks the video driver. --size sets the
// window in points (1280x720), --safe-area the display's insets in points, --turn-at the
// frame at which the window turns (its width and height swapped), as a phone turned.
// --screen shows one of the screens over the records screen for the last frames:
// records, death (the death card and a cross-promotion), settings, howto, rankings,
// popup (the screenshot's), ad. --toast says TEXT in the message toast for the last frames.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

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
    gm->deadScene->setActive(true);
    gm->inGameScene->setActive(false);
    gm->startBiggerArea->setActive(death);
    gm->defaultPlayButton->setActive(!death);
    refs.deathCard->card->setActive(death);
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
    if (name == "rankings") refs.rankings->panel->setActive(true);
    if (name == "popup") gm->screenShotPopUp->setActive(true);
    if (name == "ad") refs.adCard->gameObject()->setActive(true);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: frame_shot OUT.png DATA_DIR [--match] [--frames N] [--gl] [--seed S] "
                             "[--size WxH] [--safe-area T,R,B,L] [--turn-at N] [--screen NAME] "
                             "[--settings] [--toast TEXT]\n");
        return 2;
    }
    const std::string out = argv[1];
    bool match = false, gl = false, settings = false;
    int frames = 300;
    std::uint64_t seed = 1;
    int width = 1280, height = 720, turnAt = -1;
    Insets safeArea;
    std::string screen, toast;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--match"))
            match = true;
        else if (!std::strcmp(argv[i], "--gl"))
            gl = true;
        else if (!std::strcmp(argv[i], "--settings"))
            settings = true;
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
    if (!screen.empty()) showScreen(w->game(), screen);
    if (!toast.empty() && w->game().refs.toast) w->game().refs.toast->say(toast);
    if (!screen.empty() || !toast.empty()) {
        for (int i = 0; i < 3; ++i)
            if (!w->frame(1.0f / 60)) return 1;
    }
    // The frame just presented is still in the renderer's target.
    const Image img = w->game().render->captureFrame();
    if (!savePng(img, out)) {
        std::fprintf(stderr, "frame_shot: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
