#pragma once

#include "platform/engine/Component.h"

namespace vl {

class Button;
class GameManager;
class LeaderboardScreen;

// Lets keyboard and gamepad players through the records screen: "Submit" (Enter,
// Start, A) presses whichever play button it shows; it and "Cancel" (Escape, back,
// B) first close what lies over the screen: the rankings, the screenshot popup (on
// Cancel only), the how-to-play or the settings card.
class MenuShortcuts : public Behaviour<MenuShortcuts> {
public:
    GameObject* deadScene = nullptr;
    GameObject* popup = nullptr;
    Button* playButton = nullptr;
    Button* biggerStartButton = nullptr;
    LeaderboardScreen* rankings = nullptr;
    GameManager* gameManager = nullptr;

    void update() override;
    void remapReferences(const ReferenceMap& m) override;
};

} // namespace vl
