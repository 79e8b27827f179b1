#include "fighters/CollisionManager.h"

#include "base/Feedback.h"
#include "base/PoolManager.h"
#include "fighters/Knight.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Physics.h"

namespace vl {

Event<Knight&, Knight&> CollisionManager::OnSpeared;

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
        if (ownerKnight->isPlayer()) Feedback::cue(Cue::PlayerDeath);
        // die() leaves the spear size alone, so the killer is paid for the victim's spear.
        if (Knight* killerKnight = killer ? killer->getComponent<Knight>() : nullptr) {
            killerKnight->gainScore(ownerKnight->spearSize, false);
            OnSpeared.raise(*ownerKnight, *killerKnight);
            if (killerKnight->isPlayer()) Feedback::cue(Cue::Kill);
        }
        return;
    }

    const PieceKind* kind =
        PoolManager::Instance ? PoolManager::Instance->pieceKindTagged(*otherObject) : nullptr;
    // Another knight touched it in the same step and has collected it already.
    if (!kind || !kind->collect || !otherObject->activeInHierarchy()) return;
    kind->collect(PieceContact{*this, *otherObject, *kind});
    if (ownerKnight->isPlayer()) Feedback::cue(Cue::PieceCollected);
}

void CollisionManager::remapReferences(const ReferenceMap& map) {
    map(thisCollider);
    map(ownerKnight);
}

} // namespace vl
