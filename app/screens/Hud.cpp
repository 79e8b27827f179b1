// The in-match screen: the player's counters top left, the scoreboard top right,
// the joystick's zone in the lower left and the boost button and bar lower right
// (mirrored for the left-handed, see HudControls). Upright the counters narrow and
// the map and the kill feed move under them; the controls keep their corners.
// Everything stays in the safe part of the screen.

#include <algorithm>
#include <array>

#include "app/SceneParts.h"
#include "hud/ControlBinding.h"
#include "hud/EdgeMarkers.h"
#include "hud/HudControls.h"
#include "hud/KillFeed.h"
#include "hud/Minimap.h"
#include "hud/OpenView.h"
#include "match/GameManager.h"
#include "steering/PlayerController.h"

namespace vl {

namespace {

using Align = UIText::Align;

// Compact, so that on a phone the panels leave most of the arena open: rows as tall as
// their text needs, widths as wide as a name. Upright the counters narrow beside the board.
constexpr float STATS_WIDTH = 210, STATS_HEIGHT = 112, STATS_ROW = 32;
constexpr float UPRIGHT_STATS_WIDTH = 190;
constexpr float BOARD_WIDTH = 280, BOARD_ROW = 31, BOARD_PAD = 8;
constexpr float BOARD_HEIGHT = 2 * BOARD_PAD + 6 * BOARD_ROW;
constexpr float MAP_PANEL = 116, MAP_GAP = 10; // upright the map stands under the counters

// Score, kills and survival time: captions left, values right.
void buildCounters(SceneBuild& b, GameObject* screen) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* stats =
        ui.panel("Stats", screen,
                 Place::at(TOP_LEFT, TOP_LEFT, {st.margin.x, -st.margin.y}, {STATS_WIDTH, STATS_HEIGHT}));
    ui.upright(stats, Place::at(TOP_LEFT, TOP_LEFT, {st.margin.x, -st.margin.y},
                                {UPRIGHT_STATS_WIDTH, STATS_HEIGHT}));
    const char* captions[] = {"SCORE", "KILLS", "TIME"};
    UIText* values[3];
    for (int i = 0; i < 3; ++i) {
        float y = -8.0f - i * STATS_ROW;
        ui.upright(ui.text("Caption", stats, Place::at(TOP_LEFT, TOP_LEFT, {14, y}, {90, STATS_ROW}),
                           captions[i], st.textSize.caption, false, Align::Left, st.muted),
                   Place::at(TOP_LEFT, TOP_LEFT, {10, y}, {94, STATS_ROW}));
        values[i] =
            ui.upright(ui.text("Value", stats, Place::at(TOP_RIGHT, TOP_RIGHT, {-14, y}, {106, STATS_ROW}),
                               "0", st.textSize.body, true, Align::Right),
                       Place::at(TOP_RIGHT, TOP_RIGHT, {-10, y}, {84, STATS_ROW}));
    }
    b.gm->playerScoreText = values[0];
    b.gm->playerKillText = values[1];
    b.gm->playerSurviveTimeText = values[2];
    values[2]->text = "0 s";
}

// A rank and a name stay clear of the score beside them: the player's own name is
// shown whole, and a two-digit rank with a long name would run into it.
void fitRowName(UIText* name) {
    name->shrinkToFit = true;
    name->fitByScaling = true;
}

// Five rows of name and score, then the player's own row for a rank below fifth:
// the match manager finds the rows as the panel's first children, in this order.
void buildScoreboard(SceneBuild& b, GameObject* screen) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    const float size = st.textSize.small;
    GameObject* board =
        ui.panel("LeaderBoard", screen,
                 Place::at(TOP_RIGHT, TOP_RIGHT, {-st.margin.x, -st.margin.y}, {BOARD_WIDTH, BOARD_HEIGHT}));
    b.gm->leaderBoard = board;
    for (int i = 0; i < 5; ++i) {
        float y = -BOARD_PAD - i * BOARD_ROW;
        auto* name =
            ui.text("Row", board, Place::at(TOP_LEFT, TOP_LEFT, {16, y}, {BOARD_WIDTH - 106, BOARD_ROW}), "",
                    size, true, Align::Left);
        fitRowName(name);
        ui.text("Score", name->gameObject(), Place::at(RIGHT, LEFT, {0, 0}, {78, BOARD_ROW}), "0", size, true,
                Align::Right);
        if (i == 0) {
            // The first row is the leader's: its crown sits on the panel's edge beside it.
            GameObject* crown =
                ui.element("Crown", name->gameObject(), LEFT, CENTRE, {-15, 4}, {40, BOARD_ROW});
            ui.image(crown, Color::white(), UIImage::Style::Icon)->icon = Shape::Crown;
            crown->getComponent<UIImage>()->raycastTarget = false;
        }
    }
    GameObject* playerRow = ui.element("PlayerRow", board, TOP_LEFT, TOP_LEFT,
                                       {0, -BOARD_PAD - 5 * BOARD_ROW}, {BOARD_WIDTH, BOARD_ROW});
    ui.image(playerRow, st.playerRow, UIImage::Style::RoundedRect, st.rowRadius);
    b.gm->leaderBoardPlayerNameText =
        ui.text("Name", playerRow, Place::at(LEFT, LEFT, {16, 0}, {BOARD_WIDTH - 106, BOARD_ROW}), "", size,
                true, Align::Left, st.playerHighlight);
    fitRowName(b.gm->leaderBoardPlayerNameText);
    b.gm->leaderBoardPlayerScoreText =
        ui.text("Score", playerRow, Place::at(RIGHT, RIGHT, {-12, 0}, {78, BOARD_ROW}), "0", size, true,
                Align::Right, st.playerHighlight);
    b.gm->leaderboardPlayerArea = playerRow;
    playerRow->setActive(false);
}

// The joystick's touch zone is the lower left of the screen: the base comes to
// wherever the thumb lands there, and rests at the corner. Its first child is the
// base, its second the stick (the match manager sets the stick's position).
Joystick* buildJoystick(SceneBuild& b, GameObject* screen) {
    const Widgets& ui = b.ui;
    GameObject* joyObj =
        ui.element("Joystick", screen, Place::span({0, 0}, {0.5f, 0.68f}, CENTRE, {0, 0}, {0, 0}));
    auto* joy = joyObj->addComponent<Joystick>();
    GameObject* base = ui.element("Base", joyObj, BOTTOM_LEFT, CENTRE, {160, 140}, {200, 200});
    ui.image(base, ui.style().joystickBase, UIImage::Style::Circle);
    GameObject* stick = ui.element("Stick", joyObj, BOTTOM_LEFT, CENTRE, {160, 140}, {88, 88});
    ui.image(stick, ui.style().joystickStick, UIImage::Style::Circle);
    b.gm->joyStick = joy;
    return joy;
}

// The boost button under the right thumb, the binding of both controls to the
// input, and the boost bar beside the button.
void buildBoostControls(SceneBuild& b, GameObject* screen, Joystick* joy) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    PlayerController* pc = b.refs.playerController;
    constexpr float BOOST = 150;
    GameObject* boostObj =
        ui.element("BoostButton", screen, BOTTOM_RIGHT, CENTRE, {-136, 126}, {BOOST, BOOST});
    auto* boostCtl = boostObj->addComponent<BoostButtonControl>();
    GameObject* ring = ui.element("SpeedImage", boostObj, CENTRE, CENTRE, {0, 0}, {BOOST, BOOST});
    pc->speedButtonImage = ui.image(ring, st.boostRing, UIImage::Style::Ring);
    GameObject* hover =
        ui.element("SpeedHoverImage", boostObj, CENTRE, CENTRE, {0, 0}, {BOOST + 10, BOOST + 10});
    pc->speedButtonHoverImage = ui.image(hover, st.accent, UIImage::Style::Circle);
    hover->setActive(false);
    GameObject* face = ui.element("Face", boostObj, CENTRE, CENTRE, {0, 0}, {BOOST - 20, BOOST - 20});
    ui.image(face, st.boostFace, UIImage::Style::Circle)->raycastTarget = false;
    ui.text("Label", boostObj, Place::at(CENTRE, CENTRE, {0, 0}, {BOOST - 24, 36}), "BOOST", st.textSize.body,
            true, Align::Center);
    b.gm->boostButton = boostCtl;
    auto* binding = b.scene.createObject("ControlBinding")->addComponent<ControlBinding>();
    binding->joystick = joy;
    binding->boostButton = boostCtl;

    // Over the button, so it stays beside it held either way and in either hand.
    GameObject* bar = ui.element("BoostBar", boostObj, TOP, BOTTOM, {0, 10}, {170, 20});
    ui.image(bar, st.boostBarBack, UIImage::Style::Pill)->raycastTarget = false;
    GameObject* fill = ui.element("Fill", bar, LEFT, LEFT, {0, 0}, {170, 18});
    pc->boostBarCursorImage = ui.image(fill, Color::white(), UIImage::Style::Pill);
    pc->boostBarCursorImage->raycastTarget = false;
    GameObject* glow = ui.element("Glow", bar, LEFT, LEFT, {0, 0}, {170, 18});
    pc->boostGlowImage = ui.image(glow, st.boostBarGlow, UIImage::Style::Pill);
    pc->boostGlowImage->raycastTarget = false;
    glow->setActive(false);
    pc->boostBarGlow = glow;
    pc->lowAlphaWhite = st.boostSpent;

    // The player's choice of layout moves these; as built they are the right-handed one.
    auto* layout = b.scene.createObject("HudControls")->addComponent<HudControls>();
    layout->joystick = joy;
    layout->zone = joy->gameObject()->getComponent<RectLayout>();
    layout->base = joy->gameObject()->child(0)->getComponent<RectLayout>();
    layout->stick = joy->gameObject()->child(1)->getComponent<RectLayout>();
    layout->boostButton = boostObj->getComponent<RectLayout>();
    layout->boostBar = bar->getComponent<RectLayout>();
    b.refs.hudControls = layout;
    b.gm->controls = layout;
}

// The kill feed at the top, between the counters and the scoreboard, clear of the
// middle of the arena; its component sits apart so that it hears every kill.
void buildKillFeed(SceneBuild& b, GameObject* screen) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    auto* feed = b.scene.createObject("KillFeed")->addComponent<KillFeed>();
    feed->player = b.refs.player;
    feed->killColor = st.text;
    feed->deathColor = st.accent;
    // Between the map and the scoreboard.
    GameObject* column = ui.element("KillFeed", screen, TOP, TOP, {52, -st.margin.y}, {420, 4 * 38.0f});
    // Upright under the scoreboard and the map (whichever reaches lower), across the screen.
    const float below = std::max(BOARD_HEIGHT, STATS_HEIGHT + MAP_GAP + MAP_PANEL);
    ui.upright(column, Place::at(TOP, TOP, {0, -st.margin.y - below - 14}, {540, 4 * 38.0f}));
    for (int i = 0; i < KillFeed::LINES; ++i) {
        UIText* line =
            ui.text("Line", column, Place::span(TOP_LEFT, TOP_RIGHT, TOP, {0, -38.0f * i}, {0, 36}), "",
                    st.textSize.small, true, Align::Center);
        line->outline = true;
        feed->lines[static_cast<size_t>(i)] = line;
    }
    b.refs.killFeed = feed;
}

// The map beside the counters: the wall's outline, the player's dot with its heading,
// the leader's crown.
void buildMinimap(SceneBuild& b, GameObject* screen) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    constexpr float PANEL = MAP_PANEL, MAP = 100;
    GameObject* panel = ui.panel(
        "Minimap", screen,
        Place::at(TOP_LEFT, TOP_LEFT, {st.margin.x + STATS_WIDTH + 12, -st.margin.y}, {PANEL, PANEL}));
    ui.upright(panel, Place::at(TOP_LEFT, TOP_LEFT,
                                {st.margin.x + (UPRIGHT_STATS_WIDTH - PANEL) * 0.5f,
                                 -st.margin.y - STATS_HEIGHT - MAP_GAP},
                                {PANEL, PANEL}));
    GameObject* area = ui.element("Reach", panel, CENTRE, CENTRE, {0, 0}, {MAP, MAP});
    ui.image(area, st.subtle, UIImage::Style::RoundedRect, 4);
    GameObject* inner = ui.element("Inside", area, CENTRE, CENTRE, {0, 0}, {MAP - 4, MAP - 4});
    ui.image(inner, st.panel, UIImage::Style::RoundedRect, 3);
    GameObject* leader = ui.element("Leader", area, CENTRE, CENTRE, {0, 0}, {18, 18});
    ui.image(leader, b.config.knight.crownColor.withAlpha(1), UIImage::Style::Ring);
    GameObject* heading = ui.element("Heading", area, CENTRE, CENTRE, {0, 0}, {7, 7});
    ui.image(heading, st.playerHighlight.withAlpha(0.8f), UIImage::Style::Circle);
    GameObject* me = ui.element("Player", area, CENTRE, CENTRE, {0, 0}, {12, 12});
    ui.image(me, st.playerHighlight, UIImage::Style::Circle);

    auto* map = b.scene.createObject("MinimapView")->addComponent<Minimap>();
    map->match = b.gm;
    map->player = b.refs.player;
    map->reach = b.config.arena.inset(Arena::EDGE_ZONE);
    map->mapSize = MAP - 10; // the dots stay inside the outline
    map->map = panel;
    map->playerDot = me->getComponent<RectLayout>();
    map->headingDot = heading->getComponent<RectLayout>();
    map->leaderDot = leader->getComponent<RectLayout>();
    b.refs.minimap = map;
}

// The panels and the thumbs' controls over the arena; the kill feed comes and goes, so
// it does not count.
std::array<RectLayout*, OpenView::MAX_PANELS> panelsOver(SceneBuild& b) {
    std::array<RectLayout*, OpenView::MAX_PANELS> panels{};
    size_t n = 0;
    for (GameObject* p : {b.gm->leaderBoard, b.gm->playerScoreText->gameObject()->parent(),
                          b.refs.minimap->map, b.gm->boostButton->gameObject(),
                          b.refs.hudControls->boostBar->gameObject(), b.gm->joyStick->gameObject()->child(0)})
        panels[n++] = p->getComponent<RectLayout>();
    return panels;
}

// The camera keeps the player's knight in the open part the panels leave.
void buildOpenView(SceneBuild& b, GameObject* screen) {
    auto* view = b.scene.createObject("OpenView")->addComponent<OpenView>();
    view->camera = b.refs.camera;
    view->canvas = b.refs.canvas;
    view->matchScreen = screen;
    view->panels = panelsOver(b);
    b.refs.openView = view;
}

// Arrows at the screen's edge for the bots coming at the player from off the screen,
// all made now and only moved in the match.
void buildEdgeMarkers(SceneBuild& b, GameObject* screen) {
    auto* markers = b.scene.createObject("EdgeMarkers")->addComponent<EdgeMarkers>();
    markers->match = b.gm;
    markers->player = b.refs.player;
    markers->canvas = b.refs.canvas;
    markers->matchScreen = screen;
    markers->panels = panelsOver(b);
    for (size_t i = 0; i < EdgeMarkers::MARKERS; ++i) {
        // A light rim under the arrow in the bot's colour: the darker colours read on the arena too.
        GameObject* arrow = b.ui.element("EdgeMarker", screen, BOTTOM_LEFT, CENTRE, {0, 0}, {54, 54});
        UIImage* rim = b.ui.image(arrow, Color{1, 1, 1, 0.85f}, UIImage::Style::Icon);
        GameObject* fill = b.ui.element("Fill", arrow, CENTRE, CENTRE, {0, 0}, {42, 42});
        UIImage* img = b.ui.image(fill, Color::white(), UIImage::Style::Icon);
        for (UIImage* i : {rim, img}) {
            i->icon = Shape::Arrow;
            i->raycastTarget = false;
        }
        arrow->setActive(false);
        markers->markers[i] = arrow->getComponent<RectLayout>();
    }
    b.refs.edgeMarkers = markers;
}

} // namespace

void buildHud(SceneBuild& b) {
    GameObject* screen = b.ui.safeFill("InGameScene", b.canvas);
    b.gm->inGameScene = screen;
    buildCounters(b, screen);
    buildScoreboard(b, screen);
    Joystick* joy = buildJoystick(b, screen);
    buildBoostControls(b, screen, joy);
    buildKillFeed(b, screen);
    buildMinimap(b, screen);
    buildOpenView(b, screen);
    buildEdgeMarkers(b, screen);
}

} // namespace vl
