/*
 * Turns a submit press into at most one action: open rankings are closed first, an open popup
 * blocks the rest, and otherwise a start button is clicked.
 */
#include "app/MenuShortcuts.h"

#include "app/LeaderboardScreen.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/UI.h"

namespace vl {

void MenuShortcuts::remapReferences(const ReferenceMap& m) {
    m(deadScene);
    m(popup);
    m(playButton);
    m(biggerStartButton);
    m(rankings);
}

void MenuShortcuts::update() {
    if (!Input::get().submitPressed()) return;
    if (rankings && rankings->panel && rankings->panel->activeInHierarchy()) {
        rankings->hide();
        return;
    }
    if (popup && popup->activeInHierarchy()) return;
    if (!deadScene || !deadScene->activeInHierarchy()) return;
    // The bigger button has precedence, and returning after the click keeps one press from
    // starting twice.
    for (Button* b : {biggerStartButton, playButton}) {
        if (b && b->gameObject()->activeInHierarchy() && b->interactable) {
            b->click();
            return;
        }
    }
}

} // namespace vl
