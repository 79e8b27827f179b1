/*
 * Turns a submit or cancel press into at most one action per frame, tried from the topmost layer
 * down: rankings, popup, tutorial, settings, then a play button. An open layer ends the frame's
 * handling, so one press cannot close two layers or start play through a card.
 */
#include "hud/MenuShortcuts.h"

#include "hud/LeaderboardScreen.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/UI.h"

namespace vl {

namespace {
bool shown(const GameObject* o) { return o && o->activeInHierarchy(); }
} // namespace

void MenuShortcuts::remapReferences(const ReferenceMap& m) {
    m(deadScene);
    m(popup);
    m(playButton);
    m(biggerStartButton);
    m(rankings);
    m(gameManager);
}

void MenuShortcuts::update() {
    const Input& input = Input::get();
    const bool submit = input.submitPressed();
    const bool cancel = input.cancelPressed();
    if (!submit && !cancel) return;
    if (rankings && shown(rankings->panel)) {
        rankings->hide();
        return;
    }
    if (shown(popup)) {
        // Submit closes nothing here but is still used up, so it cannot reach a play button
        // beneath the popup.
        if (cancel && gameManager) gameManager->closeScreenShotScreen();
        return;
    }
    if (!shown(deadScene)) return;
    if (gameManager && shown(gameManager->tutorialScene)) {
        gameManager->CloseTutorial();
        return;
    }
    if (gameManager && shown(gameManager->settingsScene)) {
        gameManager->closeSettingsScene();
        return;
    }
    if (!submit) return;
    // biggerStartButton wins when both can be clicked.
    for (Button* b : {biggerStartButton, playButton}) {
        if (b && b->gameObject()->activeInHierarchy() && b->interactable) {
            b->click();
            return;
        }
    }
}

} // namespace vl
