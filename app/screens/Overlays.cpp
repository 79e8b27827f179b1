// What draws over every screen: the message toast near the bottom, and above it the
// desktop's advertisement card.

#include "app/SceneParts.h"
#include "hud/AdCard.h"
#include "hud/Toast.h"
#include "match/GameManager.h"

namespace vl {

namespace {
// Below the cross-promotion's upright card (20 from the top, 96 tall), with a gap.
constexpr float UPRIGHT_TOAST_FROM_TOP = 20 + 96 + 12;
} // namespace

void buildToast(SceneBuild& b) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    // Low, clear of the records card's buttons and of the thumbs' controls in a match.
    // Upright, where the records card stands at the foot and the death card above it
    // leaves no gap on a short phone, high: under the cross-promotion's card, over the
    // death card's words rather than its buttons.
    GameObject* pill = ui.element("Toast", b.canvas, BOTTOM, BOTTOM, {0, 14}, {320, 48});
    ui.upright(pill, Place::at(TOP, TOP, {0, -UPRIGHT_TOAST_FROM_TOP}, {320, 48}));
    pill->getComponent<RectLayout>()->inSafeArea = true;
    UIImage* back = ui.image(pill, st.cardSolid, UIImage::Style::Pill);
    back->raycastTarget = false; // a message takes no press
    back->shadow = true;
    UIText* label = ui.label(pill, "", st.textSize.small, true, UIText::Align::Center);
    label->text.reserve(Toast::ROOM);
    auto* toast = pill->addComponent<Toast>();
    toast->label = label;
    toast->back = back;
    toast->layout = pill->getComponent<RectLayout>();
    toast->backAlpha = back->color.a;
    toast->keepClearOf = b.refs.recordsCard;
    pill->setActive(false);
    b.refs.toast = toast;
    b.gm->feedback = toast;
}

void buildAdCard(SceneBuild& b) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* veil = ui.veil("AdScene", b.canvas, st.popupVeil.withAlpha(0.94f));
    auto* ad = veil->addComponent<AdCard>();
    GameObject* card = ui.card(veil, {680, 440}, st.cardSolid);
    ui.upright(card, Place::at(CENTRE, CENTRE, {0, 0}, {560, 460}));
    ui.text("Caption", card, Place::at(TOP_LEFT, TOP_LEFT, {32, -24}, {300, 32}), "ADVERTISEMENT",
            st.textSize.caption, true, UIText::Align::Left, st.muted);
    ad->closeButton = ui.button("Close", card, Place::at(TOP_RIGHT, TOP_RIGHT, {-14, -14}, {THUMB, THUMB}),
                                "\u2715", st.textSize.body, st.subtle);
    ad->closeButton->addListener([ad] { ad->close(); });

    // The house advertisement: the game itself.
    GameObject* lance = ui.element("Lance", card, CENTRE, CENTRE, {0, 92}, {300, 38});
    ui.image(lance, st.accent, UIImage::Style::Icon)->icon = Shape::Lance;
    ui.upright(ui.text("Name", card, Place::at(CENTRE, CENTRE, {0, 18}, {600, 76}), "VORLANCE",
                       st.textSize.title, true, UIText::Align::Center, st.accent),
               Place::at(CENTRE, CENTRE, {0, 28}, {500, 76}));
    UIText* line =
        ui.text("Line", card, Place::at(CENTRE, CENTRE, {0, -48}, {600, 40}),
                "Sharpen your spear. Rule the arena.", st.textSize.row, false, UIText::Align::Center);
    line->wrap = true;
    ui.upright(line, Place::at(CENTRE, CENTRE, {0, -56}, {500, 76}));
    ui.upright(ui.text("Hint", card, Place::at(BOTTOM, BOTTOM, {0, 30}, {600, 32}), "Close it to play on",
                       st.textSize.caption, false, UIText::Align::Center, st.muted),
               Place::at(BOTTOM, BOTTOM, {0, 24}, {500, 32}));
    veil->setActive(false);
    b.refs.adCard = ad;
}

} // namespace vl
