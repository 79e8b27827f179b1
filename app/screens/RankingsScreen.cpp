// The rankings card: the local service's best five of each board in three columns,
// or the online service's boards one at a time, with names and the player's own row.

#include "app/SceneParts.h"
#include "hud/LeaderboardScreen.h"

namespace vl {

namespace {

// Tabs over the online rows: the board, then the period; held upright, the period
// takes a row of its own, so every caption keeps its size.
Button* tab(const SceneBuild& b, GameObject* parent, const char* caption, float x, float width, Vec2 up,
            float upWidth) {
    const Widgets& ui = b.ui;
    // As tall as a thumb needs on a phone held sideways.
    Button* t = ui.button("Tab", parent, Place::at(TOP, TOP, {x, -90}, {width, 74}), caption,
                          ui.style().textSize.small, ui.style().subtle);
    // The height stays 74 both ways. UPRIGHT_DROP below rests on it: one more row of tabs plus a
    // gap of 8 makes 82, so a taller tab needs a larger drop.
    ui.upright(t, Place::at(TOP, TOP, up, {upWidth, 74}));
    return t;
}

// Held upright, the card is taller: the rows start below the period's own row of tabs.
constexpr float UPRIGHT_DROP = 82;

// Builds the group once with empty rows and hands its tabs, cells and status line to the screen
// component, which fills them later. The group covers the whole card, so the offsets below count
// from the card's top.
void buildOnline(SceneBuild& b, GameObject* card, LeaderboardScreen* screen) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* group = ui.element("OnlineBoards", card, Place::fill());
    screen->onlineBoards = group;
    const char* boards[] = {"SCORE", "TIME", "KILLS"};
    // The index picks the caption, the place and the board shown, so BOARDS may not exceed the
    // three captions. Sideways the centres fall at -275, -150 and -25, and a width of 116 leaves 9
    // between tabs.
    for (int i = 0; i < LeaderboardScreen::BOARDS; ++i) {
        Button* t = tab(b, group, boards[i], -275.0f + i * 125.0f, 116, {-170.0f + i * 170.0f, -90}, 150);
        // The index is captured by value: the loop variable is gone by the time a tab is pressed.
        t->addListener([screen, i] { screen->showBoard(i); });
        screen->boardTabs[i] = t;
    }
    const char* periods[] = {"ALL-TIME", "TODAY"};
    for (int i = 0; i < 2; ++i) {
        // Sideways the periods continue the boards' row: the last board ends at 33 and the first
        // period starts at 60. Upright they start at -172, 8 under the boards' tabs, which end at
        // -164.
        Button* t = tab(b, group, periods[i], 125.0f + i * 140.0f, 130, {-105.0f + i * 210.0f, -172}, 190);
        // Index 1 is TODAY; if the captions change order, this test must change with them.
        t->addListener([screen, i] { screen->showToday(i == 1); });
        screen->periodTabs[i] = t;
    }
    for (int r = 0; r < LeaderboardScreen::ONLINE_ROWS; ++r) {
        // Rows are 29 tall at a step of 30. The eighth would run from -382 to -411, just above the
        // status line at -416; a ninth would cross it.
        const float y = -172.0f - r * 30.0f;
        GameObject* row = ui.element("Row", group, Place::at(TOP, TOP, {0, y}, {680, 29}));
        ui.upright(row, Place::at(TOP, TOP, {0, y - UPRIGHT_DROP}, {520, 29}));
        // A reference, so that the assignments below land in the component's own row and not in a
        // copy.
        LeaderboardScreen::Row& cells = screen->rows[r];
        // Fully transparent at first: the band is there in every row, but shows only once it is
        // given a colour.
        cells.band = ui.image(row, Color{0, 0, 0, 0}, UIImage::Style::RoundedRect, st.rowRadius);
        cells.band->raycastTarget = false;
        cells.rank = ui.text("Rank", row, Place::at(LEFT, LEFT, {0, 0}, {72, 30}), "", st.textSize.small,
                             false, UIText::Align::Right, st.muted);
        // The rank is right-aligned in a box ending at 72, so the name starts 24 units after it,
        // or 18 upright.
        cells.name = ui.upright(ui.text("Name", row, Place::at(LEFT, LEFT, {96, 0}, {400, 30}), "",
                                        st.textSize.small, false, UIText::Align::Left),
                                Place::at(LEFT, LEFT, {90, 0}, {270, 30}));
        cells.value = ui.text("Value", row, Place::at(RIGHT, RIGHT, {-16, 0}, {160, 30}), "",
                              st.textSize.small, false, UIText::Align::Right);
        // Names vary in length; a long one shrinks within its box instead of running on towards
        // the value.
        cells.name->shrinkToFit = true;
    }
    // Drops by the same 82 as the rows when upright, from -416 to -498, and so keeps its distance
    // below them.
    screen->status = ui.upright(ui.text("Status", group, Place::at(TOP, TOP, {0, -416}, {700, 28}), "",
                                        st.textSize.caption, false, UIText::Align::Center, st.muted),
                                Place::at(TOP, TOP, {0, -416 - UPRIGHT_DROP}, {530, 28}));
    screen->status->shrinkToFit = true;
    group->setActive(false);
}

// Moving the player: a code to get here, or one from the other device to type.
void buildTransfer(SceneBuild& b, GameObject* card, LeaderboardScreen* screen) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* panel = ui.element("TransferPanel", card, Place::fill());
    screen->transferPanel = panel;
    // Pinned to the top centre: x is the distance of an element's centre from the card's middle,
    // and y is negative downwards.
    auto at = [](float x, float y, Vec2 size) { return Place::at(TOP, TOP, {x, y}, size); };
    // The narrower upright box is 84 tall instead of 60, to give the wrapped text more lines. It
    // ends at -180, which is why the button below moves from -170 to -190.
    UIText* info = ui.upright(ui.text("Info", panel, at(0, -96, {680, 60}),
                                      "Play as this player on another device: get a code here, then type it "
                                      "there under RANKINGS, MOVE.",
                                      st.textSize.caption, false, UIText::Align::Center, st.muted),
                              at(0, -96, {520, 84}));
    info->wrap = true;
    Button* get = ui.button("GetCode", panel, at(-160, -170, {260, THUMB}), "GET A CODE", st.textSize.small,
                            st.secondary);
    ui.upright(get, at(-130, -190, {230, THUMB}));
    get->addListener([screen] { screen->getCode(); });
    screen->getCodeButton = get;
    screen->codeText = ui.upright(ui.text("Code", panel, at(150, -170, {300, THUMB}), "", st.textSize.heading,
                                          true, UIText::Align::Center, st.accent),
                                  at(130, -190, {260, THUMB}));
    // This line and the status line leave 100 units for the controls above them (-170 to -270,
    // -310 to -410), and 102 upright. THUMB has to stay below that.
    ui.upright(ui.text("Or", panel, at(0, -270, {680, 30}), "Or type the code from your other device:",
                       st.textSize.caption, false, UIText::Align::Center, st.muted),
               at(0, -292, {520, 30}));
    GameObject* fieldObj = ui.element("CodeField", panel, at(-110, -310, {320, THUMB}));
    ui.upright(fieldObj, at(-95, -330, {300, THUMB}));
    ui.image(fieldObj, st.field, UIImage::Style::Pill);
    auto* field = fieldObj->addComponent<InputField>();
    field->placeholder = "XXXX-XXXX";
    // Three more than the nine characters of the pattern shown in the empty field.
    field->characterLimit = 12;
    screen->codeField = field;
    Button* use =
        ui.button("UseCode", panel, at(190, -310, {220, THUMB}), "USE CODE", st.textSize.small, st.secondary);
    ui.upright(use, at(170, -330, {190, THUMB}));
    // The listener passes no text; the component reaches the field through codeField, set above.
    use->addListener([screen] { screen->useCode(); });
    screen->useCodeButton = use;
    screen->transferStatus = ui.upright(ui.text("TransferStatus", panel, at(0, -410, {700, 28}), "",
                                                st.textSize.caption, false, UIText::Align::Center, st.text),
                                        at(0, -432, {530, 28}));
    screen->transferStatus->shrinkToFit = true;
    panel->setActive(false);
}

} // namespace

// Builds the veil, the card and three groups that share the card's area: the local boards, left
// active, and the online boards and transfer panel, both switched off. The component must exist
// before buildOnline and buildTransfer run, since both store pointers in it and capture it in
// their listeners.
void buildRankings(SceneBuild& b) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* ranks = ui.veil("RankingsScreen", b.canvas, st.popupVeil);
    // Sized for the local boards; show() makes it taller for the online ones.
    GameObject* card = ui.card(ranks, {760, 480}, st.cardSolid);
    ui.upright(card, Place::at(CENTRE, CENTRE, {0, 0}, {560, 480}));
    ui.upright(ui.text("Title", card, Place::at(TOP, TOP, {0, -24}, {700, 60}), "RANKINGS",
                       st.textSize.heading, true, UIText::Align::Center, st.accent),
               Place::at(TOP, TOP, {0, -24}, {520, 60}));
    // The component sits on an object of its own rather than on the veil, which is switched off at
    // the end.
    auto* screen = b.scene.createObject("Rankings")->addComponent<LeaderboardScreen>();
    screen->panel = ranks;
    screen->card = card;
    screen->onlineUprightHeight = 560 + UPRIGHT_DROP;
    GameObject* local = ui.element("LocalBoards", card, Place::fill());
    screen->localBoards = local;
    const char* boardNames[] = {"SCORE", "TIME", "KILLS"};
    for (int board = 0; board < LeaderboardScreen::BOARDS; ++board) {
        // Sideways the columns are 220 wide at a step of 240, leaving 20 between them. Upright,
        // 170 at a step of 178 leaves 8, and the three span 526 of the card's 560.
        const float x = -240.0f + board * 240.0f, upX = -178.0f + board * 178.0f;
        ui.upright(ui.text("Board", local, Place::at(TOP, TOP, {x, -96}, {220, 36}), boardNames[board],
                           st.textSize.body, true, UIText::Align::Center, st.muted),
                   Place::at(TOP, TOP, {upX, -96}, {170, 36}));
        for (int r = 0; r < LeaderboardScreen::ROWS; ++r) {
            // The leader of each board in bold.
            screen->cells[board][r] =
                ui.upright(ui.text("Cell", local, Place::at(TOP, TOP, {x, -140.0f - r * 40.0f}, {220, 36}),
                                   "", st.textSize.row, r == 0, UIText::Align::Center),
                           Place::at(TOP, TOP, {upX, -140.0f - r * 40.0f}, {170, 36}));
            screen->cells[board][r]->shrinkToFit = true; // "no entry yet" in a third of an upright card
        }
    }
    buildOnline(b, card, screen);
    buildTransfer(b, card, screen);
    Button* move = ui.button("Move", card, Place::at(BOTTOM_LEFT, BOTTOM_LEFT, {24, 20}, {180, THUMB}),
                             "MOVE", st.textSize.small, st.subtle);
    // Narrower because CLOSE, 200 wide in the middle of a 560 card, starts at 180. This ends at
    // 160, while the sideways size would reach 204 and overlap it.
    ui.upright(move, Place::at(BOTTOM_LEFT, BOTTOM_LEFT, {20, 20}, {140, THUMB}));
    // Asks for the state at the moment of the press, so one button both opens and leaves the
    // transfer panel.
    move->addListener([screen] { screen->showMove(!screen->moving()); });
    move->gameObject()->setActive(false); // the online boards' only
    screen->moveButton = move;
    auto* close = ui.button("Close", card, Place::at(BOTTOM, BOTTOM, {0, 20}, {200, THUMB}), "CLOSE",
                            st.textSize.small, st.subtle);
    close->addListener([screen] { screen->hide(); });
    ranks->setActive(false);
    b.refs.rankings = screen;
}

} // namespace vl
