/*
 * Steers a computer-controlled fighter. Each update turns the body toward the current heading,
 * moves it the way it faces, and checks the arena edge; away from the edge, a decision by state
 * follows once more than 0.2 s have built up. The heading, direction, is then blended toward
 * newDirection, the wander goal, so a chase has to renew its heading at each decision. Enabling
 * resets the state to Idle, and update only reads it.
 */
#include "steering/Brain.h"

#include "fighters/FighterMatch.h"
#include "fighters/Knight.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneRefs.h"
#include "platform/physics/Physics.h"

namespace vl {

namespace {
constexpr float EDGE_ZONE = Arena::EDGE_ZONE;
constexpr float EDGE_HOLD = -5;
constexpr float DECISION_PERIOD = 0.2f;
constexpr float CHASE_BOOST_DISTANCE = 10;
constexpr float ENGAGE_DISTANCE = 8;
constexpr float PERIODIC_BOOST = 1.5f;
constexpr float CHASE_BOOST = 1.2f;
constexpr float ESCAPE_BOOST = 2.0f;
} // namespace

void Brain::awake() {
    ownerKnight = gameObject()->getComponent<Knight>();
    rb2D = gameObject()->getComponent<Rigidbody2D>();
    // Update uses both references without a check, so the brain must not run when either is
    // missing.
    if (!checkSceneRefs("Brain", {{"knight", ownerKnight}, {"rigid body", rb2D}})) setEnabled(false);
}

void Brain::onEnable() {
    isOnEdge = false;
    state = AIState::Idle;
    // Starting at the full rate makes the call below draw a goal at once, given a frame time above
    // zero. That draw precedes the cooldown's, an order a seeded match depends on.
    movementDecisionTimer = movementDecisionRate;
    boostTimer = 0;
    MovementAI();
    boostCoolDown = static_cast<float>(random().range(4, 6));
}

void Brain::start() {
    direction = {0, 0};
    movementDecisionTimer = 0;
    MovementAI();
}

void Brain::MovementAI() {
    // Adds one frame's time per call, so the timer follows the calls made rather than the seconds
    // passed.
    movementDecisionTimer += deltaTime();
    if (movementDecisionTimer > movementDecisionRate) getNewPosition(false);
}

void Brain::getNewPosition(bool turnBack) {
    Vec2 v;
    if (turnBack) {
        v = -direction;
    } else {
        // x first, then y: the draw order is part of a seeded match.
        float x = random().range(-1.0f, 1.0f);
        float y = random().range(-1.0f, 1.0f);
        v = {x, y};
    }
    // Normalizing drops the drawn length and keeps the course. Only the goal changes here; the
    // heading follows gradually in update.
    newDirection = v.normalized();
    movementDecisionTimer = 0;
}

void Brain::RunToPieces(Vec2 pieceDirection) {
    movementDecisionTimer = 0;
    direction = pieceDirection.normalized();
}

void Brain::update() {
    if (ownerKnight->isDead) return;
    const float dt = deltaTime();

    // Heading angle in 0..360; the body is aimed at heading + 180 and kept in (0, 360].
    float a = Vec2::angle({1, 0}, direction);
    // The angle between two vectors has no sign, so a downward heading is mirrored: (0, -1) gives
    // 90, which becomes 270, then 450, and wraps to 90.
    if (Vec3::cross({1, 0, 0}, {direction.x, direction.y, 0}).z < 0) a = 360 - a;
    angle = a + 180;
    if (angle > 360) angle -= 360;

    GameObject* body = ownerKnight->body;
    body->setRotation(Quat::nlerp(body->rotation(), Quat::fromDegrees(angle),
                                  dt * ownerKnight->rotateSpeed * TURN_RATE_FACTOR));
    // The body's front is its local -x, hence the 180 added above: at 90 degrees, (-1, 0) turns
    // into (0, -1). Velocity follows the body and not the heading, so the fighter moves in an arc
    // while it turns.
    rb2D->setVelocity(body->rotation().rotate({-1, 0}) * ownerKnight->moveSpeed);

    // Runs before the decision so that isOnEdge is current and a chase cannot override the inward
    // heading in this frame.
    checkBoundaries();

    if (!isOnEdge) {
        stateTimer += dt;
        if (stateTimer > DECISION_PERIOD) {
            stateTimer = 0;
            Vec2 me = gameObject()->position().xy();
            switch (state) {
            case AIState::Targeting:
                if (ownerKnight->nearestKnight) TargetAI(ownerKnight->nearestKnight->position().xy() - me);
                break;
            case AIState::Farming:
                if (ownerKnight->nearestPiece) {
                    direction = (ownerKnight->nearestPiece->position().xy() - me).normalized();
                    movementDecisionTimer = 0;
                }
                break;
            case AIState::Idle:
                MovementAI();
                if (direction.x == 0 && direction.y == 0) {
                    movementDecisionTimer = 0;
                    MovementAI();
                }
                break;
            }
        }
    }

    // Between decisions every bot drifts toward its last wander direction.
    direction = Vec2::lerp(direction, newDirection, dt);

    boostTimer += dt;
    if (boostTimer >= boostCoolDown) {
        // One timer serves all states and also runs at the edge, so a living fighter boosts
        // periodically whatever it is doing.
        boostTimer = 0;
        ownerKnight->AiBoost(PERIODIC_BOOST);
        boostCoolDown = static_cast<float>(random().range(3, 5));
    }
}

void Brain::checkBoundaries() {
    if (!FighterMatch::current) return;
    const Arena& arena = FighterMatch::current->setup().arena;
    const Vec3 p = gameObject()->position();
    Vec2 inward;
    // The x sides are tested first, so in a corner the fighter is sent sideways until it leaves
    // that zone, and only then up or down.
    if (p.x > arena.maxX - EDGE_ZONE)
        inward = left;
    else if (p.x < arena.minX + EDGE_ZONE)
        inward = right;
    else if (p.y > arena.maxY - EDGE_ZONE)
        inward = down;
    else if (p.y < arena.minY + EDGE_ZONE)
        inward = up;
    else {
        isOnEdge = false;
        return;
    }
    // The timer stands still at the edge and then climbs from -5 to above 0.2, so the next
    // decision comes about 5.2 s after leaving it.
    stateTimer = EDGE_HOLD;
    direction = inward;
    isOnEdge = true;
}

void Brain::TargetAI(Vec2 targetDirection) {
    GameObject* target = ownerKnight->nearestKnight;
    if (!target) return;
    float d = Vec2::distance(target->position().xy(), gameObject()->position().xy());

    const Knight* player = FighterMatch::current ? FighterMatch::current->playerKnight() : nullptr;
    const bool playerInPlay = player && player->gameObject()->activeInHierarchy() && !player->isDead;

    if (ownerKnight->playerTargetter && playerInPlay) {
        // A hunter of the player always chases, and boosts in when close.
        direction = targetDirection.normalized();
        if (d < CHASE_BOOST_DISTANCE && !ownerKnight->boosting && boostTimer >= boostCoolDown) {
            boostTimer = 0;
            boostCoolDown = static_cast<float>(random().range(3, 5));
            ownerKnight->AiBoost(CHASE_BOOST);
        }
        return;
    }

    // At 8 or more the heading is left alone and goes on drifting toward the wander goal.
    if (d >= ENGAGE_DISTANCE) return;
    Knight* other = target->getComponent<Knight>();
    // Equal spears are enough to chase: 1.5 goes after 1.5 but not after 1.6.
    if (other && ownerKnight->spearSize >= other->spearSize && !other->isDead) {
        direction = targetDirection.normalized();
        return;
    }
    // Outmatched (or the target is already dead): sometimes boost away on the current course.
    if (random().range(0, 10) > 4) return;
    // The draw above is made whether or not the timer is ready, so swapping the two tests would
    // change a seeded match.
    if (boostTimer >= boostCoolDown) {
        boostTimer = 0;
        boostCoolDown = static_cast<float>(random().range(3, 5));
        ownerKnight->AiBoost(ESCAPE_BOOST);
    }
}

void Brain::remapReferences(const ReferenceMap& map) {
    map(ownerKnight);
    map(rb2D);
}

} // namespace vl
