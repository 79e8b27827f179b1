// The session counter, the cross-promotion client, and the promoted app's button on
// the records screen: a small card at the screen's left edge, beside the records
// card, with the app's icon and name. It waits off screen until a promotion arrives.

#include "app/SceneParts.h"
#include "match/GameManager.h"
#include "services/CrossPromotionButton.h"
#include "services/CrossPromotionHandler.h"
#include "services/Utils2.h"

namespace vl {

namespace {

using Align = UIText::Align;

constexpr Vec2 BUTTON_SIZE{280, 96};
constexpr float ICON_SIDE = 68;

} // namespace

void buildCrossPromotion(SceneBuild& b) {
    Scene& s = b.scene;
    b.refs.crossPromotion = s.createObject("CrossPromotionHandler")->addComponent<CrossPromotionHandler>();

    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    // On the records screen, so it shows and hides with it; out of view until needed.
    GameObject* screen = b.gm->deadScene;
    const float hiddenX = -CrossPromotionButton::HIDDEN_GAP - BUTTON_SIZE.x;
    GameObject* card =
        ui.element("CrossPromotionButton", screen, Place::at(LEFT, {0, 0.5f}, {hiddenX, 0}, BUTTON_SIZE));
    card->getComponent<RectLayout>()->inSafeArea = true;
    // Upright it slides in at the top, over the death card's strip.
    ui.upright(card, Place::at(TOP_LEFT, TOP_LEFT, {hiddenX, -20}, BUTTON_SIZE));
    UIImage* face = ui.image(card, st.card, UIImage::Style::RoundedRect, st.cardRadius);
    face->shadow = true;
    auto* button = card->addComponent<Button>();

    const float pad = (BUTTON_SIZE.y - ICON_SIDE) * 0.5f;
    GameObject* iconObj =
        ui.element("AppIcon", card, Place::at(LEFT, {0, 0.5f}, {pad, 0}, {ICON_SIDE, ICON_SIDE}));
    UIImage* icon = ui.image(iconObj, Color::white(), UIImage::Style::Picture);
    icon->raycastTarget = false;
    const float textX = pad * 2 + ICON_SIDE;
    const float textW = BUTTON_SIZE.x - textX - pad;
    ui.text("Caption", card, Place::at(TOP_LEFT, TOP_LEFT, {textX, -16}, {textW, 26}), "ALSO TRY",
            st.textSize.caption, true, Align::Left, st.accent);
    UIText* name = ui.text("AppName", card, Place::at(TOP_LEFT, TOP_LEFT, {textX, -44}, {textW, 34}), "",
                           st.textSize.small, true, Align::Left, st.text);

    auto* promo = card->addComponent<CrossPromotionButton>();
    promo->button = button;
    promo->appIcon = icon;
    promo->appName = name;
    b.refs.crossPromotionButton = promo;
}

} // namespace vl
