// The popup that offers to share a screenshot of the run.

#include "app/SceneParts.h"
#include "match/GameManager.h"

namespace vl {

// Builds the card under a veil on the canvas and leaves it hidden. The share and post buttons go
// into b.refs and the popup into gm, so later code reaches them without a search by name; the
// close button is kept nowhere.
void buildScreenshotPopup(SceneBuild& b) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameManager* gm = b.gm;
    GameObject* popup = ui.veil("ScreenShotPopUp", b.canvas, st.popupVeil);
    GameObject* card = ui.card(popup, {520, 330}, st.cardSolid);
    ui.text("Title", card, Place::at(TOP, TOP, {0, -28}, {480, 60}), "SHARE YOUR RUN", st.textSize.subtitle,
            true, UIText::Align::Center, st.accent);
    auto* share = ui.button("ShareShot", card, Place::at(CENTRE, CENTRE, {-110, 0}, {200, THUMB}), "SHARE",
                            st.textSize.button, st.accent, st.onAccent);
    // The lambda copies the pointer gm, as the local variable is gone by the time the button is
    // pressed.
    share->addListener([gm] { gm->shareScreenShotFacebook(); });
    b.refs.shareShotButton = share;
    auto* post = ui.button("PostShot", card, Place::at(CENTRE, CENTRE, {110, 0}, {200, THUMB}), "POST",
                           st.textSize.button, st.secondary);
    post->addListener([gm] { gm->shareScreenShotTwitter(); });
    b.refs.postShotButton = post;
    auto* close = ui.button("Close", card, Place::at(BOTTOM, BOTTOM, {0, 18}, {200, THUMB}), "CLOSE",
                            st.textSize.small, st.subtle);
    close->addListener([gm] { gm->closeScreenShotScreen(); });
    gm->screenShotPopUp = popup;
    // Hidden last, once the whole card is built.
    popup->setActive(false);
}

} // namespace vl
