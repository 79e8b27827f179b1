#pragma once

#include "fighters/AIState.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace vl {

// A bot's decision making as its knight sees it: the knight's target tracking sets the
// state and sends the bot to a piece close by. The brain in steering implements it.
class BotSteering {
public:
    AIDifficulty difficulty = AIDifficulty::Normal;
    AIState state = AIState::Idle;

    virtual void RunToPieces(Vec2 pieceDirection) = 0;

protected:
    ~BotSteering() = default;
};

// The player's steering as the player's knight sees it. The player controller in
// steering implements it.
class PlayerSteering {
public:
    // The knight died: the steering hides what it shows around the knight.
    virtual void knightDied() = 0;
    // The boost bar's glow after a pickup; run on the component that starts it.
    [[nodiscard]] virtual Routine glowEffect() = 0;

protected:
    ~PlayerSteering() = default;
};

} // namespace vl
