#include "fighters/CollisionManager.h"

#include "base/PoolManager.h"
#include "fighters/FighterMatch.h"
#include "fighters/Knight.h"
#include "fighters/KnightSteering.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/physics/Physics.h"

namespace vl {

Event<Knight&, Knight&> CollisionManager::OnSpeared;

namespace {
constexpr float kRespawnMargin = 15;
} // namespace

void CollisionManager::start() {
    thisCollider = gameObject()->getComponent<BoxCollider2D>();
    ownerKnight = gameObject()->getComponent<Knight>();
}

void CollisionManager::onEnable() {
    if (thisCollider) thisCollider->setEnabled(true);
}

void CollisionManager::onTriggerEnter(Collider& other) {
    if (!ownerKnight || ownerKnight->isDead) return;
    GameObject* otherObject = other.gameObject();
    if (!otherObject) return;

    if (otherObject->compareTag("Spear")) {
        // No further contacts for this body in this life.
        if (thisCollider) thisCollider->setEnabled(false);
        // The spear's hit box sits two levels below its knight's root.
        GameObject* killer = otherObject->parent() ? otherObject->parent()->parent() : nullptr;
        Vec3 killerPosition = killer ? killer->position() : otherObject->position();
        ownerKnight->divideIntoPieces(killerPosition);
        ownerKnight->die();
        // die() leaves the spear size alone, so the killer is paid for the victim's spear.
        if (Knight* killerKnight = killer ? killer->getComponent<Knight>() : nullptr) {
            killerKnight->gainScore(ownerKnight->spearSize, false);
            OnSpeared.raise(*ownerKnight, *killerKnight);
        }
        return;
    }

    if (otherObject->compareTag("BoostPiece")) {
        // Another knight touched it in the same step and has collected it already.
        if (!otherObject->activeInHierarchy()) return;
        ownerKnight->boostPoint += 1;
        ownerKnight->gainBoostScore();
        if (ownerKnight->boostPoint > Knight::MAX_BOOST_POINT)
            ownerKnight->boostPoint = Knight::MAX_BOOST_POINT;
        if (ownerKnight->pController) startRoutine(ownerKnight->pController->glowEffect());
        PoolManager* pool = PoolManager::Instance;
        if (!pool || !FighterMatch::current) return;
        pool->Despawn(otherObject);
        const Vec2 spot = FighterMatch::current->setup().arena.randomPoint(random(), kRespawnMargin);
        spawnPosition = {spot.x, spot.y, 1};
        pool->Spawn("BoostPiece", spawnPosition, Quat::identity());
    }
}

void CollisionManager::remapReferences(const ReferenceMap& map) {
    map(thisCollider);
    map(ownerKnight);
}

} // namespace vl
