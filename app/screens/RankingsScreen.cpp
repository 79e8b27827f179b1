// The desktop game service's rankings: the best five of each board in three
// columns, on a popup card.

#include "app/SceneParts.h"
#include "hud/LeaderboardScreen.h"

namespace vl {

void buildRankings(SceneBuild& b) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* ranks = ui.veil("RankingsScreen", b.canvas, st.popupVeil);
    GameObject* card = ui.card(ranks, {760, 480}, st.cardSolid);
    ui.upright(card, Place::at(CENTRE, CENTRE, {0, 0}, {560, 480}));
    ui.upright(ui.text("Title", card, Place::at(TOP, TOP, {0, -24}, {700, 60}), "RANKINGS",
                       st.textSize.heading, true, UIText::Align::Center, st.accent),
               Place::at(TOP, TOP, {0, -24}, {520, 60}));
    auto* screen = b.scene.createObject("Rankings")->addComponent<LeaderboardScreen>();
    screen->panel = ranks;
    const char* boardNames[] = {"SCORE", "TIME", "KILLS"};
    for (int board = 0; board < LeaderboardScreen::BOARDS; ++board) {
        const float x = -240.0f + board * 240.0f, upX = -178.0f + board * 178.0f;
        ui.upright(ui.text("Board", card, Place::at(TOP, TOP, {x, -96}, {220, 36}), boardNames[board],
                           st.textSize.body, true, UIText::Align::Center, st.muted),
                   Place::at(TOP, TOP, {upX, -96}, {170, 36}));
        for (int r = 0; r < LeaderboardScreen::ROWS; ++r) {
            // The leader of each board in bold.
            screen->cells[board][r] =
                ui.upright(ui.text("Cell", card, Place::at(TOP, TOP, {x, -140.0f - r * 40.0f}, {220, 36}), "",
                                   st.textSize.row, r == 0, UIText::Align::Center),
                           Place::at(TOP, TOP, {upX, -140.0f - r * 40.0f}, {170, 36}));
        }
    }
    auto* close = ui.button("Close", card, Place::at(BOTTOM, BOTTOM, {0, 20}, {200, THUMB}), "CLOSE",
                            st.textSize.small, st.subtle);
    close->addListener([screen] { screen->hide(); });
    ranks->setActive(false);
    b.refs.rankings = screen;
}

} // namespace vl
