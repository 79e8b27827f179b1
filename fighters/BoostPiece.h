#pragma once

#include "platform/engine/Component.h"

namespace vl {

class Sprite;

// A collectable piece; one that has lain unseen for more than 10 s goes back to the pool.
class BoostPiece : public Behaviour<BoostPiece> {
public:
    float timer = 0;
    Sprite* sprt = nullptr;

    void awake() override;
    void update() override;
    void remapReferences(const ReferenceMap& map) override;
};

} // namespace vl
