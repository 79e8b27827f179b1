#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"

namespace vl {

class Knight;
class BoxCollider2D;

// Handles the trigger contacts of one knight: a spear kills it, a piece does what its
// kind says (PieceKind::collect).
class CollisionManager : public Behaviour<CollisionManager> {
public:
    // A spear has killed `victim`; `killer` has been paid for it. Raised after the step's
    // contact, so what listens (the kill feed, the death card) only reads.
    static Event<Knight&, Knight&> OnSpeared;

    BoxCollider2D* thisCollider = nullptr;
    Knight* ownerKnight = nullptr;
    Vec3 spawnPosition;

    void start() override;
    void onEnable() override;
    void onTriggerEnter(Collider& other) override;
    void remapReferences(const ReferenceMap& map) override;
};

} // namespace vl
