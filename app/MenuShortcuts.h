#pragma once

#include "platform/engine/Component.h"

namespace vl {

class Button;
class LeaderboardScreen;

// Lets keyboard and gamepad players through the records screen: "Submit" (Enter,
// Start, A) presses whichever play button it shows, or closes the rankings.
class MenuShortcuts : public Behaviour<MenuShortcuts> {
public:
    GameObject* deadScene = nullptr;
    GameObject* popup = nullptr;
    Button* playButton = nullptr;
    Button* biggerStartButton = nullptr;
    LeaderboardScreen* rankings = nullptr;

    void update() override;
    void remapReferences(const ReferenceMap& m) override;
};

} // namespace vl
