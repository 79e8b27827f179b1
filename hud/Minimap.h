#pragma once

#include "base/Arena.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

class GameManager;
class Knight;
class RectLayout;

// A small map in the HUD's top left: the wall's outline, the player's knight and its
// heading, and the crowned leader. No other bot is drawn: the map gives a sense of
// the arena, never where the prey is. The player may switch it off in the settings.
class Minimap : public Behaviour<Minimap> {
public:
    GameManager* match = nullptr;
    Knight* player = nullptr;
    Arena reach{-48, 48, -48, 48}; // drawn edge to edge of the map
    float mapSize = 120;           // reference units, the inner square
    float headingReach = 12;       // how far ahead of the player's dot its heading mark sits
    RectLayout* playerDot = nullptr;
    RectLayout* headingDot = nullptr;
    RectLayout* leaderDot = nullptr;
    GameObject* map = nullptr; // the panel, shown or hidden by the setting

    void start() override;
    void lateUpdate() override;
    void remapReferences(const ReferenceMap& m) override;

    // Shows or hides the map and stores the choice.
    void setShown(bool shown);
    [[nodiscard]] bool shown() const;
    // Where a world point lands on the map, in reference units from its centre.
    [[nodiscard]] Vec2 toMap(Vec2 world) const;
};

} // namespace vl
