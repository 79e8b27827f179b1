#pragma once

#include "fighters/KnightSteering.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

class Knight;
class Rigidbody2D;

// Steers one bot: turns and drives it, keeps it off the edges, decides every 0.2 s
// and boosts on a cool-down.
class Brain : public Behaviour<Brain>, public BotSteering {
public:
    // A bot turns at half the player's rate, so the player can out-turn it.
    static constexpr float TURN_RATE_FACTOR = 0.5f;

    float movementDecisionRate = 1.5f;
    float movementDecisionTimer = 0;
    Vec2 direction;
    Vec2 newDirection;
    float angle = 0;
    float stateTimer = 0;
    bool isOnEdge = false;
    float boostTimer = 0;
    float boostCoolDown = 0;
    Vec2 right{1, 0}, left{-1, 0}, up{0, 1}, down{0, -1};
    Knight* ownerKnight = nullptr;
    Rigidbody2D* rb2D = nullptr;

    void awake() override;
    void onEnable() override;
    void start() override;
    void update() override;
    void remapReferences(const ReferenceMap& map) override;

    void MovementAI();
    void getNewPosition(bool turnBack);
    void checkBoundaries();
    void TargetAI(Vec2 targetDirection);
    void RunToPieces(Vec2 pieceDirection) override;
};

} // namespace vl
