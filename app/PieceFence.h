#pragma once

#include "base/Arena.h"
#include "platform/engine/Component.h"

namespace vl {

class Rigidbody2D;

// Keeps a piece where the player can reach it, as the wall keeps the player: a death
// next to the wall throws its fan outwards, and a bot that dies in the edge zone
// beyond the wall drops its pieces there, where nobody could collect them.
class PieceFence : public Behaviour<PieceFence> {
public:
    Arena reach{-48, 48, -48, 48};
    float margin = 0.6f; // the player's wall margin: a piece here is under its head

    void awake() override;
    void lateUpdate() override;

private:
    Rigidbody2D* body_ = nullptr;
};

} // namespace vl
