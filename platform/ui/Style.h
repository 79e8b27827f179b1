#pragma once

#include "platform/engine/Math.h"

namespace vl {

// The look every screen shares: one palette, one set of corner radii and margins,
// one scale of text sizes. The values here are the game's own look; the game reads
// its copy from assets/scene.json ("screens"), tools and demos use these.
struct UiStyle {
    // Palette.
    Color panel{0.06f, 0.08f, 0.12f, 1};        // in-match panels over the arena, opaque
    Color card{0.09f, 0.12f, 0.17f, 1};         // the records card: opaque, no name shows through
    Color cardSolid{0.10f, 0.13f, 0.18f, 1};    // popup cards
    Color veil{0.03f, 0.04f, 0.07f, 0.55f};     // dims the arena behind the records card
    Color popupVeil{0.02f, 0.03f, 0.05f, 0.8f}; // dims everything behind a popup
    Color accent{0.96f, 0.78f, 0.18f, 1};       // titles, best values, the main button
    Color onAccent{0.08f, 0.1f, 0.14f, 1};      // labels on an accent fill
    Color secondary{0.20f, 0.55f, 0.85f, 1};    // the other buttons of a card
    Color muted{0.70f, 0.75f, 0.82f, 1};        // captions and column heads
    Color subtle{1, 1, 1, 0.12f};               // small controls: arrows, close
    Color text = Color::white();                // plain text
    Color playerHighlight{0.95686275f, 0.96862745f, 0.015686275f, 1}; // the player's own rows
    Color playerRow{0.96f, 0.97f, 0.02f, 0.14f};                      // under the player's own scoreboard row
    Color field{1, 1, 1, 0.08f};                                      // the name field
    Color dismiss{0, 0, 0, 0.6f};                                     // the close control of an offer
    Color offer{0.35f, 0.85f, 0.45f, 1};                              // the bigger-start button
    Color onOffer{0.06f, 0.1f, 0.08f, 1};                             // its label
    Color like{0.25f, 0.4f, 0.75f, 1};                                // the social buttons
    Color follow{0.2f, 0.6f, 0.9f, 1};
    // Touch controls: translucent, so the arena shows through.
    Color joystickBase{1, 1, 1, 0.10f};
    Color joystickStick{1, 1, 1, 0.32f};
    Color boostFace{1, 1, 1, 0.14f};
    Color boostRing = Color::white(); // the boost button's ring while boost is left
    Color boostSpent{1, 1, 1, 0.35f}; // ... and once the reserve is empty
    Color boostBarBack{0, 0, 0, 0.45f};
    Color boostBarGlow{1, 1, 1, 0}; // the glow's colour before its first flash

    // Shapes and spacing, in reference units.
    float panelRadius = 14; // panels and plain images
    float cardRadius = 24;  // cards and popups
    float rowRadius = 10;   // highlighted rows
    Vec2 margin{24, 20};    // from the screen's edges to the panels

    // Text sizes, in reference units, smallest first.
    struct TextSizes {
        float caption = 20;   // counter captions
        float small = 22;     // scoreboard rows, column heads, small buttons
        float body = 24;      // counter values, board heads, the boost label
        float row = 26;       // record rows, ranking cells, arrows
        float button = 28;    // popup buttons
        float value = 30;     // record values
        float bigButton = 34; // the bigger-start button
        float subtitle = 36;  // popup titles
        float heading = 40;   // the play button, the rankings title
        float title = 56;     // the game's name
    } textSize;
};

} // namespace vl
