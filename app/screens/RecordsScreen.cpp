// The records screen: a card over the dimmed, live arena with the title between the
// rate and settings buttons, the name field and colour selector, last, best and the
// day's best records in three columns, the play and daily buttons (after a death the
// bigger-start offer in their place, showing what it grants) and the menu buttons.

#include <string>

#include "app/SceneParts.h"
#include "hud/DeathCard.h"
#include "match/DailyRecords.h"
#include "match/GameManager.h"
#include "widgets/ButtonAnim.h"
#include "widgets/ColorSelector.h"
#include "widgets/UIButtonInputer.h"

namespace vl {

namespace {

using Align = UIText::Align;

// The player's name and colour, side by side under the title.
void buildIdentity(SceneBuild& b, GameObject* card) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* fieldObj = ui.element("NameField", card, TOP, TOP, {-110, -106}, {340, THUMB});
    ui.upright(fieldObj, Place::at(TOP, TOP, {0, -114}, {500, THUMB}));
    ui.image(fieldObj, st.field, UIImage::Style::Pill);
    auto* field = fieldObj->addComponent<InputField>();
    field->placeholder = "Your name";
    field->characterLimit = b.config.screens.nameLimit;
    b.gm->deadSceneInputField = field;
    b.refs.nameField = field;

    GameObject* selObj = ui.element("ColorSelector", card, TOP, TOP, {190, -106}, {240, THUMB});
    ui.upright(selObj, Place::at(TOP, TOP, {0, -208}, {300, THUMB}));
    GameObject* preview = ui.element("Preview", selObj, CENTRE, CENTRE, {0, 0}, {48, 48});
    UIImage* previewImage = ui.image(preview, Color::white(), UIImage::Style::Circle);
    auto* selector = selObj->addComponent<ColorSelector>();
    selector->bodyColor = previewImage;
    const float arrow = st.textSize.row;
    auto* prev =
        ui.button("Prev", selObj, Place::at(LEFT, LEFT, {0, 0}, {THUMB, THUMB}), "<", arrow, st.subtle);
    auto* next =
        ui.button("Next", selObj, Place::at(RIGHT, RIGHT, {0, 0}, {THUMB, THUMB}), ">", arrow, st.subtle);
    prev->addListener([selector] { selector->getPrevColor(); });
    next->addListener([selector] { selector->getNextColor(); });
}

// LAST, BEST and TODAY columns of kills, score and time.
void buildRecords(SceneBuild& b, GameObject* card) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    auto at = [](float x, float y, Vec2 size) { return Place::at(TOP, TOP, {x, y}, size); };
    // Sideways and upright: where each column's centre lies, and its width.
    struct Column {
        const char* name;
        const char* headerName;
        const char* head;
        Color color;
        float x, width, upX, upWidth;
    };
    const Column columns[] = {{"Last", "LastHeader", "LAST", st.text, -60, 140, -54, 120},
                              {"Best", "BestHeader", "BEST", st.accent, 80, 140, 76, 120},
                              {"Today", "TodayHeader", "TODAY", st.offer, 220, 140, 206, 120}};
    UIText* values[3][3];
    for (int c = 0; c < 3; ++c) {
        const Column& col = columns[c];
        ui.upright(ui.text(col.headerName, card, at(col.x, -200, {col.width, 32}), col.head,
                           st.textSize.small, true, Align::Center, c == 0 ? st.muted : col.color),
                   at(col.upX, -304, {col.upWidth, 32}));
    }
    const char* rowNames[] = {"Kills", "Score", "Time"};
    for (int i = 0; i < 3; ++i) {
        const float y = -234.0f - i * 40.0f, upY = -338.0f - i * 40.0f;
        ui.upright(ui.text("RowName", card, at(-210, y, {160, 38}), rowNames[i], st.textSize.row, false,
                           Align::Left, st.muted),
                   at(-194, upY, {140, 38}));
        for (int c = 0; c < 3; ++c) {
            const Column& col = columns[c];
            values[c][i] = ui.upright(ui.text(col.name, card, at(col.x, y, {col.width, 38}), "0",
                                              st.textSize.value, true, Align::Center, col.color),
                                      at(col.upX, upY, {col.upWidth, 38}));
        }
    }
    GameManager* gm = b.gm;
    gm->lastKillText = values[0][0];
    gm->lastPlayerScoreText = values[0][1];
    gm->lastSurviveTimeText = values[0][2];
    gm->bestKillText = values[1][0];
    gm->bestPlayerScoreText = values[1][1];
    gm->bestSurviveTimeText = values[1][2];
    auto* daily = card->addComponent<DailyRecords>();
    daily->match = gm;
    daily->killText = values[2][0];
    daily->scoreText = values[2][1];
    daily->timeText = values[2][2];
    b.refs.dailyRecords = daily;
}

// The play button, and in its place after a death the bigger-start offer with its
// close control. Both pulse and keep a pressed flag.
void buildPlayButtons(SceneBuild& b, GameObject* card) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameManager* gm = b.gm;
    // PLAY and DAILY share a row, shown and hidden together as the play button.
    GameObject* row = ui.element("PlayRow", card, BOTTOM, BOTTOM, {0, 112}, {592, 88});
    ui.upright(row, Place::at(BOTTOM, BOTTOM, {0, 114}, {528, 92}));
    Button* play = ui.button("PlayButton", row, Place::at(LEFT, LEFT, {0, 0}, {320, 88}), "PLAY",
                             st.textSize.heading, st.accent, st.onAccent);
    ui.upright(play, Place::at(LEFT, LEFT, {0, 0}, {280, 92}));
    b.refs.playButton = play;
    gm->defaultPlayButton = row;
    play->gameObject()->addComponent<ButtonAnim>();
    play->gameObject()->addComponent<UIButtonInputer>();
    play->addListener([gm] { gm->startGame(); });
    // The day's arena; the game wires it (a fresh scene), the pulse stays PLAY's. At the
    // top of PLAY's pulse the two are still 20 units apart.
    Button* daily = ui.button("DailyButton", row, Place::at(RIGHT, RIGHT, {0, 0}, {230, 88}), "DAILY",
                              st.textSize.heading, st.offer, st.onOffer);
    ui.upright(daily, Place::at(RIGHT, RIGHT, {0, 0}, {212, 92}));
    daily->gameObject()->addComponent<UIButtonInputer>();
    b.refs.dailyButton = daily;

    // At the top of its pulse the offer still leaves a thumb's width (65 units, 40 px at
    // 844x390) before the close control, so a missed tap on either does not take the other;
    // upright the same gap in the narrower row.
    GameObject* bigger = ui.element("StartBiggerArea", card, BOTTOM, BOTTOM, {0, 108}, {600, 84});
    ui.upright(bigger, Place::at(BOTTOM, BOTTOM, {0, 114}, {520, 92}));
    const std::string caption = "START BIGGER  +" + std::to_string(GameManager::headStartPoints());
    Button* start = ui.button("StartBigger", bigger, Place::at(CENTRE, CENTRE, {-66, 0}, {396, 84}), caption,
                              st.textSize.button, st.offer, st.onOffer);
    ui.upright(start, Place::at(CENTRE, CENTRE, {-82, 0}, {356, 84}));
    b.refs.biggerStartButton = start;
    start->addListener([gm] { gm->ShowIncentivizedAd(); });
    start->gameObject()->addComponent<ButtonAnim>();
    start->gameObject()->addComponent<UIButtonInputer>();
    b.refs.closeBiggerButton = ui.button("Close", bigger, Place::at(RIGHT, RIGHT, {0, 0}, {THUMB, THUMB}),
                                         "x", st.textSize.small, st.dismiss);
    b.refs.closeBiggerButton->addListener([gm] { gm->CloseStartBigger(); });
    gm->startBiggerArea = bigger;
    bigger->setActive(false);
}

// Rankings and share in the bottom corners, like or follow between them.
void buildMenuButtons(SceneBuild& b, GameObject* card) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameManager* gm = b.gm;
    const float size = st.textSize.small;
    b.refs.leaderboardButton =
        ui.button("LeaderboardButton", card, Place::at(BOTTOM_LEFT, BOTTOM_LEFT, {24, 18}, {200, THUMB}),
                  "RANKINGS", size, st.secondary);
    // Upright the three share one row under the thumbs.
    ui.upright(b.refs.leaderboardButton, Place::at(BOTTOM_LEFT, BOTTOM_LEFT, {16, 16}, {170, THUMB}));
    b.refs.leaderboardButton->addListener([gm] { gm->getLeaderboard(); });
    b.refs.shareButton =
        ui.button("ShareButton", card, Place::at(BOTTOM_RIGHT, BOTTOM_RIGHT, {-24, 18}, {200, THUMB}),
                  "SHARE", size, st.secondary);
    ui.upright(b.refs.shareButton, Place::at(BOTTOM_RIGHT, BOTTOM_RIGHT, {-16, 16}, {170, THUMB}));
    b.refs.shareButton->addListener([gm] { gm->getScreenshotScreen(); });
    auto* like = ui.button("LikeButton", card, Place::at(BOTTOM, BOTTOM, {0, 18}, {170, THUMB}), "LIKE", size,
                           st.like);
    ui.upright(like, Place::at(BOTTOM, BOTTOM, {0, 16}, {170, THUMB}));
    like->addListener([gm] { gm->likeFacebook(); });
    b.refs.likeButton = like;
    auto* follow = ui.button("FollowButton", card, Place::at(BOTTOM, BOTTOM, {0, 18}, {170, THUMB}), "FOLLOW",
                             size, st.follow);
    ui.upright(follow, Place::at(BOTTOM, BOTTOM, {0, 16}, {170, THUMB}));
    follow->addListener([gm] { gm->followTwitter(); });
    gm->facebookLikeButton = like->gameObject();
    gm->twitterLikeButton = follow->gameObject();
}

// Round icon buttons in the card's top corners: rate the game, and the settings.
void buildCornerButtons(SceneBuild& b, GameObject* card) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameManager* gm = b.gm;
    const Vec2 size{THUMB, THUMB};
    b.refs.rateButton = ui.button("RateButton", card, Place::at(TOP_LEFT, TOP_LEFT, {18, -18}, size),
                                  "\u2605", st.textSize.value, st.subtle, st.accent);
    b.refs.rateButton->addListener([gm] { gm->rateGame(1); });
    b.refs.settingsButton =
        ui.button("SettingsButton", card, Place::at(TOP_RIGHT, TOP_RIGHT, {-18, -18}, size), "\u2699",
                  st.textSize.subtitle, st.subtle);
    b.refs.settingsButton->addListener([gm] { gm->getSettingsScene(); });
}

// How the last death came: beside the records card, on the left, shown after a death.
void buildDeathCard(SceneBuild& b, GameObject* screen) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    auto* report = b.scene.createObject("DeathReport")->addComponent<DeathCard>();
    report->match = b.gm;
    report->player = b.refs.player;
    report->camera = b.refs.cameraFollow;
    // Sideways right of the records (the cross-promotion slides in on the left); upright
    // a strip across the top, the records card under the thumbs. Room at the foot (upright
    // under the killer) for WATCH (WatchControls.cpp).
    GameObject* card = ui.element("DeathCard", screen, CENTRE, LEFT, {328, 0}, {290, 520});
    card->getComponent<RectLayout>()->inSafeArea = true;
    ui.upright(card, Place::at(TOP, TOP, {0, -130}, {560, 242}));
    ui.image(card, st.card, UIImage::Style::RoundedRect, st.cardRadius);
    report->card = card;
    auto at = [](float y, float h) { return Place::at(TOP, TOP, {0, y}, {258, h}); };
    auto left = [](float y, float h) { return Place::at(TOP_LEFT, TOP_LEFT, {16, y}, {246, h}); };
    ui.upright(
        ui.text("Caption", card, at(-20, 30), "SPEARED BY", st.textSize.small, true, Align::Center, st.muted),
        left(-24, 30));
    report->killerName = ui.upright(
        ui.text("Killer", card, at(-54, 40), "", st.textSize.value, true, Align::Center), left(-64, 40));
    report->killerName->outline = true;
    report->background = st.card.withAlpha(1);
    report->killerSpear = ui.upright(
        ui.text("KillerSpear", card, at(-96, 30), "", st.textSize.small, false, Align::Center, st.muted),
        left(-112, 30));
    const char* rows[] = {"Best rank", "Largest spear", "Kills", "Score", "Time"};
    UIText* values[5];
    for (int i = 0; i < 5; ++i) {
        const float y = -146.0f - 50.0f * i, upY = -16.0f - 39.0f * i;
        ui.upright(ui.text("RowName", card, Place::at(TOP_LEFT, TOP_LEFT, {14, y}, {204, 40}), rows[i],
                           st.textSize.small, false, Align::Left, st.muted),
                   Place::at(TOP_LEFT, TOP_LEFT, {272, upY}, {180, 38}));
        values[i] = ui.upright(ui.text("Value", card, Place::at(TOP_RIGHT, TOP_RIGHT, {-12, y}, {58, 40}), "",
                                       st.textSize.small, true, Align::Right),
                               Place::at(TOP_RIGHT, TOP_RIGHT, {-16, upY}, {92, 38}));
    }
    report->rank = values[0];
    report->largestSpear = values[1];
    report->kills = values[2];
    report->score = values[3];
    report->time = values[4];
    b.refs.deathCard = report;
}

} // namespace

void buildRecordsScreen(SceneBuild& b) {
    const UiStyle& st = b.ui.style();
    GameObject* screen = b.ui.veil("DeadScene", b.canvas, st.veil);
    screen->getComponent<UIImage>()->raycastTarget = false; // the veil only dims; it takes no pointer
    b.gm->deadScene = screen;
    GameObject* card = b.ui.card(screen, {640, 570}, st.card);
    b.refs.recordsCard = card->getComponent<RectLayout>();
    // Upright the card stands at the foot of the screen, under the thumbs.
    b.ui.upright(card, Place::at(BOTTOM, BOTTOM, {0, RECORDS_CARD_UPRIGHT_BOTTOM}, RECORDS_CARD_UPRIGHT));
    b.ui.upright(b.ui.text("Title", card, Place::at(TOP, TOP, {0, -20}, {440, 70}), "VORLANCE",
                           st.textSize.title, true, UIText::Align::Center, st.accent),
                 Place::at(TOP, TOP, {0, -24}, {340, 70}));
    buildIdentity(b, card);
    buildRecords(b, card);
    buildPlayButtons(b, card);
    buildMenuButtons(b, card);
    buildCornerButtons(b, card);
    buildDeathCard(b, screen);
}

} // namespace vl
