// The settings card over the records screen: the control choice (the joystick
// floating or fixed, the standard or left-handed layout), the minimap, the sound and the
// vibration, applied as they are pressed, on the left; the keyboard and gamepad
// bindings and the effects volume on the right.

#include "app/SceneParts.h"
#include "hud/Minimap.h"
#include "hud/SettingsCard.h"
#include "match/GameManager.h"

namespace vl {

namespace {

using Align = UIText::Align;

// The upright card's rows, from its top: each caption beside its options, as sideways, so
// the sound rows and the bindings still fit a phone's height.
constexpr float UPRIGHT_ROW_TOP = -96, UPRIGHT_ROW_STEP = 94, UPRIGHT_TABLE_TOP = -666;
// Across the 570 wide upright card: the caption spans 12 to 136, the first option 140 to 347, the
// second 351 to 558. That leaves gaps of 4 and the same margin of 12 at both sides, so a change to
// one width has to be made up in the others.
constexpr float UPRIGHT_CAPTION_W = 124, UPRIGHT_OPTION_X = 140, UPRIGHT_OPTION_W = 207,
                UPRIGHT_OPTION_STEP = 211;

// y counts from the card's top edge and is negative further down, as in all the places of this
// card.
Place uprightCaption(float y) { return Place::at(TOP_LEFT, TOP_LEFT, {12, y}, {UPRIGHT_CAPTION_W, THUMB}); }
// i is the option's column from 0: column 1 starts at 140 + 211 = 351.
Place uprightOption(int i, float y) {
    return Place::at(TOP_LEFT, TOP_LEFT, {UPRIGHT_OPTION_X + UPRIGHT_OPTION_STEP * float(i), y},
                     {UPRIGHT_OPTION_W, THUMB});
}

// A caption and two options side by side; a press stores and applies the choice.
void buildChoiceRow(SceneBuild& b, GameObject* card, SettingsCard* settings, float y, const char* caption,
                    SettingsCard::Option first, const char* firstName, SettingsCard::Option second,
                    const char* secondName, int row) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameManager* gm = b.gm;
    // The upright y comes from the row number, not from the sideways y the caller gives: row 0
    // lies at -96, row 1 at -96 - 94 = -190. Two rows given the same number would lie on each
    // other upright.
    const float upY = UPRIGHT_ROW_TOP - UPRIGHT_ROW_STEP * float(row);
    // The upright caption is 124 wide instead of 140, so a caption that fits sideways may have to
    // shrink there.
    ui.upright(ui.text("Caption", card, Place::at(TOP_LEFT, TOP_LEFT, {30, y}, {140, THUMB}), caption,
                       st.textSize.row, false, Align::Left, st.muted),
               uprightCaption(upY))
        ->shrinkToFit = true;
    const std::pair<SettingsCard::Option, const char*> options[] = {{first, firstName}, {second, secondName}};
    // Sideways the options span 160 to 374 and 380 to 594, short of the rule at about 610 that
    // parts the card's two halves.
    float x = 160;
    int column = 0;
    for (const auto& entry : options) {
        // Named copies, not structured bindings: the web build's clang cannot capture those.
        const SettingsCard::Option option = entry.first;
        const char* name = entry.second;
        Button* button = ui.button("Option", card, Place::at(TOP_LEFT, TOP_LEFT, {x, y}, {214, THUMB}), name,
                                   st.textSize.small, st.subtle);
        ui.upright(button, uprightOption(column++, upY));
        // Everything is captured by value: the loop's variables and the builder's locals are gone
        // when a press comes.
        button->addListener([gm, settings, option] {
            // One id stands for the joystick and the layout together, so the new choice is made
            // from the one on show plus the pressed option. Made from the option alone, it would
            // lose what the other row holds.
            const ControlChoice choice = SettingsCard::with(settings->shown(), option);
            gm->changeController(choice.id());
            settings->show(choice);
        });
        // Indexed by the option's own value, not by row and column, so each option may be used by
        // one button only; a second would take the first one's slot.
        settings->options[option] = button;
        x += 220;
    }
}

// The minimap shown or hidden, stored under its own key.
void buildMinimapRow(SceneBuild& b, GameObject* card, SettingsCard* settings, float y) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    // Row 2, straight after the two choice rows: -96 - 2 * 94 = -284. It is fixed here, so a new
    // row put in above means moving this number too.
    const float upY = UPRIGHT_ROW_TOP - UPRIGHT_ROW_STEP * 2;
    ui.upright(ui.text("Caption", card, Place::at(TOP_LEFT, TOP_LEFT, {30, y}, {140, THUMB}), "Minimap",
                       st.textSize.row, false, Align::Left, st.muted),
               uprightCaption(upY))
        ->shrinkToFit = true;
    const char* names[] = {"SHOWN", "HIDDEN"};
    for (int i = 0; i < 2; ++i) {
        Button* button =
            ui.button("Option", card, Place::at(TOP_LEFT, TOP_LEFT, {160.0f + 220 * i, y}, {214, THUMB}),
                      names[i], st.textSize.small, st.subtle);
        ui.upright(button, uprightOption(i, upY));
        // Slot 0 is SHOWN and slot 1 is HIDDEN; the names, the flag and minimapOptions all rely on
        // that order.
        const bool shown = i == 0;
        button->addListener([settings, shown] { settings->chooseMinimap(shown); });
        settings->minimapOptions[i] = button;
    }
}

// The sound switch and the vibration switch as pairs of options on the left; the effects
// volume in steps on the right, under the bindings.
void buildFeedbackRows(SceneBuild& b, GameObject* card, SettingsCard* settings, float y) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    const char* names[] = {"ON", "OFF"};
    // Each caption goes with the array in settings that its two buttons are written to, so one
    // loop builds both rows.
    const std::pair<const char*, Button**> pairs[] = {{"Sound", settings->soundOptions},
                                                      {"Vibration", settings->vibrationOptions}};
    // Sideways the rows start at the caller's y; upright they start at row 3, -96 - 3 * 94 = -378,
    // under the minimap.
    float rowY = y, upY = UPRIGHT_ROW_TOP - UPRIGHT_ROW_STEP * 3;
    for (const auto& pair : pairs) {
        ui.upright(ui.text("Caption", card, Place::at(TOP_LEFT, TOP_LEFT, {30, rowY}, {140, THUMB}),
                           pair.first, st.textSize.row, false, Align::Left, st.muted),
                   uprightCaption(upY))
            ->shrinkToFit = true;
        // The rows are told apart by which array they fill. The answer is kept as a plain bool
        // because the lambda below outlives pairs.
        const bool isSound = pair.second == settings->soundOptions;
        for (int i = 0; i < 2; ++i) {
            Button* button = ui.button("Option", card,
                                       Place::at(TOP_LEFT, TOP_LEFT, {170.0f + 204 * i, rowY}, {196, THUMB}),
                                       names[i], st.textSize.small, st.subtle);
            ui.upright(button, uprightOption(i, upY));
            const bool on = i == 0;
            button->addListener([settings, isSound, on] {
                // Read again at each press, so the other switch and the volume keep what was last
                // stored, and only this one switch changes.
                FeedbackChoice choice = FeedbackChoice::stored();
                (isSound ? choice.sound : choice.vibration) = on;
                settings->chooseFeedback(choice);
            });
            pair.second[i] = button;
        }
        // Both layouts step down by the same 94, and the two numbers have to stay in step with the
        // other rows. After the loop upY stands at -566, which is where the volume row goes
        // upright; sideways the volume uses y again, level with the sound row.
        rowY -= 94;
        upY -= UPRIGHT_ROW_STEP;
    }
    // Upright the volume is a row of its own under the vibration.
    ui.upright(ui.text("Caption", card, Place::at(TOP_LEFT, TOP_LEFT, {660, y}, {140, THUMB}), "Volume",
                       st.textSize.row, false, Align::Left, st.muted),
               uprightCaption(upY))
        ->shrinkToFit = true;
    const char* steps[] = {"\u2212", "+"};
    for (int i = 0; i < 2; ++i) {
        // The minus button starts at 810 and the plus at 1020, with the value's 130 wide box from
        // 890 to 1020 between them. Upright they start at 140 and 474.
        Button* button =
            ui.button("Volume", card, Place::at(TOP_LEFT, TOP_LEFT, {810.0f + 210 * i, y}, {THUMB, THUMB}),
                      steps[i], st.textSize.small, st.subtle);
        ui.upright(button,
                   Place::at(TOP_LEFT, TOP_LEFT, {UPRIGHT_OPTION_X + 334.0f * i, upY}, {THUMB, THUMB}));
        // The left button lowers the volume by a step, the right one raises it. As with the
        // switches, the stored choice is read when the button is pressed.
        const int step = i == 0 ? -1 : 1;
        button->addListener(
            [settings, step] { settings->chooseFeedback(FeedbackChoice::stored().withVolumeStep(step)); });
        settings->volumeSteps[i] = button;
    }
    // The 80% is just the text the label is built with, not read from the stored choice. The label
    // is kept in settings so that it can be rewritten.
    settings->volumeText =
        ui.upright(ui.text("VolumeValue", card, Place::at(TOP_LEFT, TOP_LEFT, {890, y}, {130, THUMB}), "80%",
                           st.textSize.row, true, Align::Center),
                   Place::at(TOP_LEFT, TOP_LEFT, {UPRIGHT_OPTION_X + THUMB, upY}, {250, THUMB}));
}

// What every key and button does, as the README's table says.
void buildBindings(SceneBuild& b, GameObject* card, float top) {
    // top is the y of the sideways table alone; the upright one hangs from UPRIGHT_TABLE_TOP. Each
    // text gets both places as it is made.
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameObject* rule = ui.element("Rule", card, TOP, TOP, {-10, top + 10}, {2, 260});
    // Upright the table lies under the choices, one line an action; a text too long for its
    // narrower column there is drawn smaller.
    ui.upright(rule, Place::at(TOP, TOP, {0, UPRIGHT_TABLE_TOP + 8}, {546, 2}));
    ui.image(rule, st.subtle, UIImage::Style::RoundedRect, 1);
    // These are offsets of the column centres from the card's middle, since the places hang from
    // TOP: the keys span 155 to 445 and the pad 450 to 610, within the card's half width of 620.
    const float actionX = 80, keysX = 300, padX = 530;
    auto up = [](float x, float y, float w) { return Place::at(TOP_LEFT, TOP_LEFT, {x, y}, {w, 34}); };
    // These count from the card's left edge instead. The keys end at 166 + 246 = 412, where the
    // pad column starts, and that ends at 558, 12 short of the edge.
    const float upKeysX = 166, upKeysW = 246, upPadX = 412, upPadW = 146;
    // Hands the text back so that the call can be wrapped straight into ui.upright.
    auto fit = [](UIText* t) {
        t->shrinkToFit = true;
        return t;
    };
    ui.upright(fit(ui.text("Keyboard", card, Place::at(TOP, TOP, {keysX, top - 22}, {290, 32}), "KEYBOARD",
                           st.textSize.caption, true, Align::Center, st.muted)),
               up(upKeysX, UPRIGHT_TABLE_TOP - 12, upKeysW));
    ui.upright(fit(ui.text("Gamepad", card, Place::at(TOP, TOP, {padX, top - 22}, {160, 32}), "GAMEPAD",
                           st.textSize.caption, true, Align::Center, st.muted)),
               up(upPadX, UPRIGHT_TABLE_TOP - 12, upPadW));
    // Action, keys, pad. These are plain words, not read from the input code, so a changed key has
    // to be changed here too. A dash marks an action with no pad button.
    const char* rows[][3] = {
        {"Steer", "WASD or arrows", "left stick"},
        {"Boost", "Space or Left Shift", "A"},
        {"Play", "Enter", "Start or A"},
        {"Close a card", "Escape", "B"},
        {"Fullscreen", "F11 or Alt+Enter", "\u2014"},
    };
    // With top at -96 the rows start at -156 and the fifth at -316, ending at -350, clear of the
    // volume row at -378. Upright they run from -716 to -910. Each row is 34 high in a step of 40,
    // so one more row takes 40 from the space beneath in both layouts.
    float y = top - 60, upY = UPRIGHT_TABLE_TOP - 50;
    for (const auto& row : rows) {
        ui.upright(fit(ui.text("Action", card, Place::at(TOP, TOP, {actionX, y}, {160, 34}), row[0],
                               st.textSize.caption, false, Align::Left, st.muted)),
                   up(12, upY, upKeysX - 12));
        ui.upright(fit(ui.text("Keys", card, Place::at(TOP, TOP, {keysX, y}, {290, 34}), row[1],
                               st.textSize.caption, true, Align::Center)),
                   up(upKeysX, upY, upKeysW));
        ui.upright(fit(ui.text("Pad", card, Place::at(TOP, TOP, {padX, y}, {160, 34}), row[2],
                               st.textSize.caption, true, Align::Center)),
                   up(upPadX, upY, upPadW));
        y -= 40;
        upY -= 40;
    }
}

} // namespace

// Builds the whole card in both layouts and leaves it hidden. It reads gm->deadScene as the parent
// and b.refs.minimap, so both have to be set before this is called. The SettingsCard component is
// added first, because the row builders store their buttons in it and their listeners hold on to
// it.
void buildSettingsCard(SceneBuild& b) {
    const Widgets& ui = b.ui;
    const UiStyle& st = ui.style();
    GameManager* gm = b.gm;
    GameObject* veil = ui.veil("SettingsScene", gm->deadScene, st.popupVeil);
    auto* settings = veil->addComponent<SettingsCard>();
    settings->chosenFill = st.accent;
    settings->chosenText = st.onAccent;
    // The same fill the option buttons are built with, so a button not chosen looks as it was
    // made.
    settings->otherFill = st.subtle;
    settings->otherText = st.text;
    GameObject* card = ui.card(veil, {1240, 572}, st.cardSolid);
    ui.upright(card, Place::at(CENTRE, CENTRE, {0, 0}, {570, 1050}));
    ui.upright(ui.text("Title", card, Place::at(TOP, TOP, {0, -22}, {600, 56}), "SETTINGS",
                       st.textSize.subtitle, true, Align::Center, st.accent),
               Place::at(TOP, TOP, {0, -22}, {520, 56}));
    // Sideways the rows lie 94 apart from -96 to -378, with the vibration one further down at
    // -472. The last argument is the upright row; 0 and 1 are used here because the minimap and
    // feedback rows count on from 2.
    buildChoiceRow(b, card, settings, -96, "Joystick", SettingsCard::Floating, "FLOATING",
                   SettingsCard::Fixed, "FIXED", 0);
    buildChoiceRow(b, card, settings, -190, "Layout", SettingsCard::Standard, "STANDARD",
                   SettingsCard::LeftHanded, "LEFT-HANDED", 1);
    buildMinimapRow(b, card, settings, -284);
    settings->minimap = b.refs.minimap;
    buildFeedbackRows(b, card, settings, -378);
    buildBindings(b, card, -96);

    // Under the bindings, beside the last rows of choices: the card stays within a phone's height.
    Button* howTo =
        ui.button("HowToPlay", card, Place::at(BOTTOM_RIGHT, BOTTOM_RIGHT, {-300, 24}, {250, THUMB}),
                  "HOW TO PLAY", st.textSize.small, st.secondary);
    // Upright the two buttons sit side by side about the middle: this one spans -259 to -9 and
    // CLOSE 9 to 259. Sideways both hang from the right edge, 10 apart.
    ui.upright(howTo, Place::at(BOTTOM, BOTTOM, {-134, 20}, {250, THUMB}));
    howTo->addListener([gm] { gm->getTutorialScene(0); });
    Button* close = ui.button("Close", card, Place::at(BOTTOM_RIGHT, BOTTOM_RIGHT, {-40, 24}, {250, THUMB}),
                              "CLOSE", st.textSize.small, st.subtle);
    ui.upright(close, Place::at(BOTTOM, BOTTOM, {134, 20}, {250, THUMB}));
    close->addListener([gm] { gm->closeSettingsScene(); });

    // gm gets the veil, not the card, so that switching it hides or shows the card and its
    // backdrop together.
    gm->settingsScene = veil;
    b.refs.settingsCard = settings;
    b.refs.settingsCloseButton = close;
    b.refs.howToPlayButton = howTo;
    veil->setActive(false);
}

} // namespace vl
