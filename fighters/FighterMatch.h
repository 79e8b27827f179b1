#pragma once

#include <vector>

#include "base/MatchSetup.h"
#include "platform/engine/Routine.h"

namespace vl {

class GameObject;
class Knight;

// What the fighters and their steering ask of the match they fight in. The match
// manager implements it and publishes itself in `current` while it lives; the knights
// report the player's points and death through it instead of reaching up to it.
class FighterMatch {
public:
    static FighterMatch* current;

    [[nodiscard]] virtual const MatchSetup& setup() const = 0;
    // The bots spawned for the match, in spawn order.
    [[nodiscard]] virtual const std::vector<GameObject*>& bots() const = 0;
    // The player's knight, active only during a match.
    [[nodiscard]] virtual Knight* playerKnight() const = 0;
    [[nodiscard]] virtual float playerSurvivalTime() const = 0;
    virtual void addPlayerSurvivalTime(float seconds) = 0;
    [[nodiscard]] virtual Color randomKnightColor() = 0;
    // The player's knight has `score` points now; `kill` tells a kill from a piece.
    virtual void playerScored(int score, bool kill) = 0;
    // The player's death effect has ended: the game over, run on the player's knight.
    [[nodiscard]] virtual Routine playerDeathShown() = 0;

protected:
    ~FighterMatch() = default;
};

} // namespace vl
