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

constexpr Vec2 kButtonSize{280, 96};
constexpr float kIconSide = 68;

} // namespace

void buildCrossPromotion(SceneBuild& b) {
    Scene& s = b.scene;
    b.refs.crossPromotion = s.createObject("CrossPromotionHandler")->addComponent<CrossPromotionHandler>();

    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    // On the records screen, so it shows and hides with it; out of view until needed.
    GameObject* screen = b.gm->deadScene;
    const float hiddenX = -CrossPromotionButton::HIDDEN_GAP - kButtonSize.x;
    GameObject* card =
        ui.element("CrossPromotionButton", screen, Place::at(kLeft, {0, 0.5f}, {hiddenX, 0}, kButtonSize));
    card->getComponent<RectLayout>()->inSafeArea = true;
    // Upright it slides in at the top, over the death card's strip.
    ui.upright(card, Place::at(kTopLeft, kTopLeft, {hiddenX, -20}, kButtonSize));
    UIImage* face = ui.image(card, st.card, UIImage::Style::RoundedRect, st.cardRadius);
    face->shadow = true;
    auto* button = card->addComponent<Button>();

    const float pad = (kButtonSize.y - kIconSide) * 0.5f;
    GameObject* iconObj =
        ui.element("AppIcon", card, Place::at(kLeft, {0, 0.5f}, {pad, 0}, {kIconSide, kIconSide}));
    UIImage* icon = ui.image(iconObj, Color::white(), UIImage::Style::Picture);
    icon->raycastTarget = false;
    const float textX = pad * 2 + kIconSide;
    const float textW = kButtonSize.x - textX - pad;
    ui.text("Caption", card, Place::at(kTopLeft, kTopLeft, {textX, -16}, {textW, 26}), "ALSO TRY",
            st.textSize.caption, true, Align::Left, st.accent);
    UIText* name = ui.text("AppName", card, Place::at(kTopLeft, kTopLeft, {textX, -44}, {textW, 34}), "",
                           st.textSize.small, true, Align::Left, st.text);

    auto* promo = card->addComponent<CrossPromotionButton>();
    promo->button = button;
    promo->appIcon = icon;
    promo->appName = name;
    b.refs.crossPromotionButton = promo;
}

} // namespace vl
