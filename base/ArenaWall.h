#pragma once

#include "base/Arena.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// The wall around the part of the arena the player can reach: the player's knight
// slides along it. It stands where the bots' edge zone begins, so wherever the
// player can go a bot can come (bots keep off the edges by themselves).
class ArenaWall : public Behaviour<ArenaWall> {
public:
    GameObject* fighter = nullptr;
    Arena arena{-60, 60, -60, 60};
    float radius = 0.6f; // how far the fighter's centre stays from the wall

    void lateUpdate() override;
    void remapReferences(const ReferenceMap& m) override { m(fighter); }
};

} // namespace vl
