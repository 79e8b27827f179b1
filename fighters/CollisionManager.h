#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

class Knight;
class BoxCollider2D;

// Handles the trigger contacts of one knight: a spear kills it, a piece is collected.
class CollisionManager : public Behaviour<CollisionManager> {
public:
    BoxCollider2D* thisCollider = nullptr;
    Knight* ownerKnight = nullptr;
    Vec3 spawnPosition;

    void start() override;
    void onEnable() override;
    void onTriggerEnter(Collider& other) override;
    void remapReferences(const ReferenceMap& map) override;
};

} // namespace vl
