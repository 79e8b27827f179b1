#include "fighters/CollisionManager.h"

#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "match/PoolManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/physics/Physics.h"
#include "steering/PlayerController.h"

namespace vl {

namespace {
constexpr float kMaxBoostPoint = 10;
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
        }
        return;
    }

    if (otherObject->compareTag("BoostPiece")) {
        // Another knight touched it in the same step and has collected it already.
        if (!otherObject->activeInHierarchy()) return;
        ownerKnight->boostPoint += 1;
        ownerKnight->gainBoostScore();
        if (ownerKnight->boostPoint > kMaxBoostPoint) ownerKnight->boostPoint = kMaxBoostPoint;
        if (ownerKnight->pController && PlayerController::Instance) {
            startRoutine(PlayerController::Instance->glowEffect());
        }
        PoolManager* pool = PoolManager::Instance;
        GameManager* gm = GameManager::Instance;
        if (!pool || !gm) return;
        pool->Despawn(otherObject);
        // x first, then y: the draw order is part of a seeded match.
        float x = random().range(gm->min_x_position + kRespawnMargin, gm->max_x_position - kRespawnMargin);
        float y = random().range(gm->min_y_position + kRespawnMargin, gm->max_y_position - kRespawnMargin);
        spawnPosition = {x, y, 1};
        pool->Spawn("BoostPiece", spawnPosition, Quat::identity());
    }
}

void CollisionManager::remapReferences(const ReferenceMap& map) {
    map(thisCollider);
    map(ownerKnight);
}

} // namespace vl
