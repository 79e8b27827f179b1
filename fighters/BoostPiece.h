#pragma once

#include "platform/engine/Component.h"

namespace vl {

class Sprite;
struct PieceContact;

// A collectable piece; one that has lain unseen for more than 10 s goes back to the pool.
class BoostPiece : public Behaviour<BoostPiece> {
public:
    float timer = 0;
    Sprite* sprt = nullptr;

    // The boost piece's contact effect: reserve and points for the knight, and a
    // replacement somewhere else in the arena.
    static void collect(const PieceContact& contact);

    void awake() override;
    void update() override;
    void remapReferences(const ReferenceMap& map) override;
};

} // namespace vl
