/*
 * Rewards a knight for touching a boost piece and puts a new piece elsewhere in the arena. The
 * reward runs from the contact handler and needs no piece instance, while each piece runs its own
 * clock and leaves for the pool by itself.
 */
#include "fighters/BoostPiece.h"

#include "base/PoolManager.h"
#include "fighters/CollisionManager.h"
#include "fighters/FighterMatch.h"
#include "fighters/Knight.h"
#include "fighters/KnightSteering.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/render/Render.h"

namespace vl {

namespace {
constexpr float UNSEEN_LIFETIME = 10;
constexpr float RESPAWN_MARGIN = 15;
} // namespace

void BoostPiece::collect(const PieceContact& contact) {
    // Only the knights' contact handler reports contacts with pieces.
    auto& handler = static_cast<CollisionManager&>(contact.handler);
    Knight& knight = *handler.ownerKnight;
    knight.boostPoint += 1;
    knight.gainBoostScore();
    // A reserve of 9.5 becomes 10.5 and is cut back to 10, so a pickup at full reserve adds only
    // points.
    if (knight.boostPoint > Knight::MAX_BOOST_POINT) knight.boostPoint = Knight::MAX_BOOST_POINT;
    if (knight.pController) handler.startRoutine(knight.pController->glowEffect());
    PoolManager* pool = PoolManager::Instance;
    if (!pool || !FighterMatch::current) return;
    pool->Despawn(&contact.piece);
    const Vec2 spot = FighterMatch::current->setup().arena.randomPoint(handler.random(), RESPAWN_MARGIN);
    handler.spawnPosition = {spot.x, spot.y, 1};
    pool->Spawn(contact.kind.poolName, handler.spawnPosition, Quat::identity());
}

void BoostPiece::awake() { sprt = gameObject()->getComponent<Sprite>(); }

void BoostPiece::update() {
    // Time in view counts too: a piece watched for 12 s goes on the first update that finds it out
    // of sight.
    timer += deltaTime();
    // Only a piece nobody can see may vanish.
    if (timer > UNSEEN_LIFETIME && sprt && !sprt->isVisible()) {
        timer = 0;
        if (PoolManager::Instance) PoolManager::Instance->Despawn(gameObject());
    }
}

void BoostPiece::remapReferences(const ReferenceMap& map) { map(sprt); }

} // namespace vl
