// The how-to-play card over the records screen: steer, boost, kill with the tip,
// collect pieces. Shown by itself on the first launch until the player closes it,
// and from the settings card at any time.

#include "app/SceneParts.h"
#include "match/GameManager.h"

namespace vl {

namespace {

// Builds the how-to-play card from a small table of lessons, one row each with an icon, a heading
// and a line of detail. Each part gets two placements, one for the wide layout and one for the
// upright one, and two running offsets carry the rows down the card. The finished card is handed
// to the game manager, which closes it, and starts out hidden.
struct Lesson {
    Shape icon;
    Vec2 iconSize;
    const char* heading;
    const char* detail;
};

} // namespace

void buildHowToCard(SceneBuild& b) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameManager* gm = b.gm;
    // The veil is a child of the records screen and the parent of the card, so switching the veil
    // switches the whole popup.
    GameObject* veil = ui.veil("HowToPlayScene", gm->deadScene, st.popupVeil);
    GameObject* card = ui.card(veil, {920, 560}, st.cardSolid);
    // Upright the lessons stack in a narrower card, each detail on two lines.
    ui.upright(card, Place::at(CENTRE, CENTRE, {0, 0}, {560, 760}));
    ui.upright(ui.text("Title", card, Place::at(TOP, TOP, {0, -26}, {720, 60}), "HOW TO PLAY",
                       st.textSize.subtitle, true, UIText::Align::Center, st.accent),
               Place::at(TOP, TOP, {0, -26}, {520, 60}));

    const Lesson lessons[] = {
        {Shape::Arrow, {56, 56}, "Steer", "Drag the joystick, or WASD, arrows, left stick"},
        {Shape::Ring, {60, 60}, "Boost", "Hold BOOST, Space or A while the bar lasts"},
        {Shape::Lance, {112, 30}, "Kill with the tip", "Only your spear's tip kills; each kill grows it"},
        {Shape::Dot, {44, 44}, "Collect pieces", "They add points and refill your boost"},
    };
    // Matched to lessons by index. A fifth lesson needs a colour here, a higher loop count and
    // room above the button.
    const Color iconColors[] = {st.text, st.accent, st.accent, st.offer};
    float y = -96, upY = -108;
    for (int i = 0; i < 4; ++i) {
        const Lesson& l = lessons[i];
        // Centred on its row: the heading is 36 high and the detail 32, together 68, so the middle
        // lies 34 below y.
        GameObject* icon = ui.element("Icon", card, TOP_LEFT, CENTRE, {88, y - 34}, l.iconSize);
        ui.upright(icon, Place::at(TOP_LEFT, CENTRE, {64, upY - 40}, l.iconSize * 0.9f));
        ui.image(icon, iconColors[i], UIImage::Style::Icon)->icon = l.icon;
        ui.upright(ui.text("Heading", card, Place::at(TOP_LEFT, TOP_LEFT, {164, y}, {730, 36}), l.heading,
                           st.textSize.row, true, UIText::Align::Left),
                   Place::at(TOP_LEFT, TOP_LEFT, {124, upY}, {412, 36}));
        UIText* detail = ui.text("Detail", card, Place::at(TOP_LEFT, TOP_LEFT, {164, y - 36}, {730, 32}),
                                 l.detail, st.textSize.small, false, UIText::Align::Left, st.muted);
        detail->wrap = true;
        ui.upright(detail, Place::at(TOP_LEFT, TOP_LEFT, {124, upY - 38}, {412, 66}));
        // Wide rows start at -96, -186, -276 and -366.
        y -= 90;
        // Upright rows are 128 apart, as the detail there is 66 high instead of 32.
        upY -= 128;
    }

    Button* close = ui.button("Close", card, Place::at(BOTTOM, BOTTOM, {0, 20}, {240, THUMB}), "GOT IT",
                              st.textSize.button, st.accent, st.onAccent);
    ui.upright(close, Place::at(BOTTOM, BOTTOM, {0, 20}, {260, THUMB}));
    close->addListener([gm] { gm->CloseTutorial(); });
    gm->tutorialScene = veil;
    b.refs.howToCloseButton = close;
    // Hidden last, once everything in it has been built.
    veil->setActive(false);
}

} // namespace vl
