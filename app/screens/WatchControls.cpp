// Watching the last match again: WATCH joins PLAY and DAILY in the records card's play
// row when there is a match to watch, and over the watched match a bar at the foot of
// the screen holds PAUSE, the three speeds and CLOSE. The bar lies on a screen that takes
// every pointer, so nothing of the watched match is pressed by the player; while the
// replay catches up to the last match's start an opaque veil says how far it has come.

#include "app/WatchControls.h"
#include "app/SceneParts.h"
#include <string>

#include "hud/DeathCard.h"
#include "match/GameManager.h"

namespace vl {

namespace {

using Align = UIText::Align;

constexpr float BAR_HEIGHT = 100, WIDE = 116, SPEED = THUMB, GAP = 8;
constexpr float BAR_WIDTH = 2 * WIDE + 3 * SPEED + 4 * GAP + 2 * GAP;

void place(GameObject* o, const Place& sideways, const Place& upright) {
    auto* r = o->getComponent<RectLayout>();
    auto* u = o->getComponent<UprightLayout>();
    if (!r || !u) return;
    u->sideways = {sideways.anchorMin, sideways.anchorMax, sideways.pivot, sideways.position, sideways.size};
    u->upright = {upright.anchorMin, upright.anchorMax, upright.pivot, upright.position, upright.size};
    const UprightLayout::Placement& now = u->applied() ? u->upright : u->sideways;
    r->anchorMin = now.anchorMin;
    r->anchorMax = now.anchorMax;
    r->pivot = now.pivot;
    r->anchoredPosition = now.anchoredPosition;
    r->sizeDelta = now.sizeDelta;
}

void setLabelSize(Button* b, float size) {
    if (!b) return;
    for (size_t i = 0; i < b->gameObject()->childCount(); ++i)
        if (auto* t = b->gameObject()->child(i)->getComponent<UIText>()) t->fontSize = size;
}

} // namespace

void buildWatchControls(SceneBuild& b) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* row = b.gm->defaultPlayButton;
    Button* watch = ui.button("WatchButton", row, Place::at(RIGHT, RIGHT, {0, 0}, {150, 88}), "WATCH",
                              st.textSize.bigButton, st.secondary);
    ui.upright(watch, Place::at(RIGHT, RIGHT, {0, 0}, {140, 92}));
    watch->gameObject()->setActive(false);
    b.refs.watchButton = watch;
    // After a death, on the card that tells it.
    GameObject* deathCard = b.refs.deathCard->card;
    Button* again = ui.button("WatchButton", deathCard, Place::at(BOTTOM, BOTTOM, {0, 16}, {258, THUMB}),
                              "WATCH", st.textSize.button, st.secondary);
    ui.upright(again, Place::at(TOP_LEFT, TOP_LEFT, {16, -146}, {246, THUMB}));
    again->gameObject()->setActive(false);
    b.refs.watchDeathButton = again;

    // Takes every pointer: an image nothing sees.
    GameObject* screen = ui.element("WatchScreen", b.canvas, Place::fill());
    ui.image(screen, Color{0, 0, 0, 0}, UIImage::Style::RoundedRect, 0);
    b.refs.watchScreen = screen;
    GameObject* veil = ui.veil("WatchVeil", screen, st.panel);
    veil->getComponent<UIImage>()->raycastTarget = false;
    b.refs.watchVeil = veil;
    b.refs.watchProgress = ui.text("Progress", veil, Place::at(CENTRE, CENTRE, {0, 40}, {560, 60}), "REPLAY",
                                   st.textSize.subtitle, true, Align::Center, st.accent);
    ui.text("Caption", veil, Place::at(CENTRE, CENTRE, {0, -20}, {560, 40}), "catching up to your last match",
            st.textSize.small, false, Align::Center, st.muted);

    // Sideways between the joystick and the boost button; upright over them.
    GameObject* bar =
        ui.panel("WatchBar", screen, Place::at(BOTTOM, BOTTOM, {0, st.margin.y}, {BAR_WIDTH, BAR_HEIGHT}));
    bar->getComponent<RectLayout>()->inSafeArea = true;
    ui.upright(bar, Place::at(BOTTOM, BOTTOM, {0, 250}, {BAR_WIDTH, BAR_HEIGHT}));
    float x = 2 * GAP;
    auto next = [&](float w) {
        const Place p = Place::at(LEFT, LEFT, {x, 0}, {w, THUMB});
        x += w + GAP;
        return p;
    };
    b.refs.watchPauseButton = ui.button("Pause", bar, next(WIDE), "PAUSE", st.textSize.small, st.subtle);
    b.refs.watchPauseLabel = b.refs.watchPauseButton->gameObject()->child(0)->getComponent<UIText>();
    const char* speeds[] = {"1x", "2x", "4x"};
    for (int i = 0; i < 3; ++i)
        b.refs.watchSpeedButtons[i] =
            ui.button("Speed", bar, next(SPEED), speeds[i], st.textSize.small, st.subtle);
    b.refs.watchCloseButton = ui.button("Close", bar, next(WIDE), "CLOSE", st.textSize.small, st.secondary);
    screen->setActive(false);
}

void offerWatchOnDeathCard(const GameSceneRefs& refs, bool offer) {
    if (refs.watchDeathButton) refs.watchDeathButton->gameObject()->setActive(offer);
}

void placePlayRow(const GameSceneRefs& refs, const UiStyle& style, bool withWatch) {
    if (!refs.playButton || !refs.dailyButton || !refs.watchButton) return;
    if (withWatch) {
        // PLAY pulses to 1.1 its size: 12 units grow on each side, and 20 stay clear.
        place(refs.playButton->gameObject(), Place::at(LEFT, LEFT, {0, 0}, {240, 88}),
              Place::at(LEFT, LEFT, {0, 0}, {210, 92}));
        place(refs.dailyButton->gameObject(), Place::at(LEFT, LEFT, {272, 0}, {150, 88}),
              Place::at(LEFT, LEFT, {241, 0}, {130, 92}));
    } else {
        place(refs.playButton->gameObject(), Place::at(LEFT, LEFT, {0, 0}, {320, 88}),
              Place::at(LEFT, LEFT, {0, 0}, {280, 92}));
        place(refs.dailyButton->gameObject(), Place::at(RIGHT, RIGHT, {0, 0}, {230, 88}),
              Place::at(RIGHT, RIGHT, {0, 0}, {212, 92}));
    }
    // DAILY and WATCH share a size of label when both are there.
    setLabelSize(refs.dailyButton, withWatch ? style.textSize.bigButton : style.textSize.heading);
    refs.watchButton->gameObject()->setActive(withWatch);
}

void showWatchControls(const GameSceneRefs& refs, const UiStyle& style, const WatchState& s) {
    if (!refs.watchScreen) return;
    refs.watchScreen->setActive(s.watching);
    if (!s.watching) return;
    refs.watchVeil->setActive(s.catchingUp);
    if (s.catchingUp) {
        std::string& t = refs.watchProgress->text;
        t.assign("REPLAY ");
        t.append(std::to_string(static_cast<int>(s.progress * 100)));
        t.append(" %");
    }
    const char* pause = s.paused ? "PLAY" : "PAUSE";
    if (refs.watchPauseLabel->text != pause) refs.watchPauseLabel->text.assign(pause);
    for (int i = 0; i < 3; ++i) {
        Button* b = refs.watchSpeedButtons[i];
        const bool on = s.speedIndex == i;
        auto* img = b->gameObject()->getComponent<UIImage>();
        const Color want = on ? style.accent : style.subtle;
        if (img->color.r != want.r || img->color.a != want.a) img->color = want;
        auto* label = b->gameObject()->child(0)->getComponent<UIText>();
        const Color text = on ? style.onAccent : style.text;
        if (label->color.r != text.r) label->color = text;
    }
}

} // namespace vl
