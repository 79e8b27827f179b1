#pragma once

#include <cstdint>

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
    void onEnable() override { inside_.known = false; } // a piece handed out again is looked at anew
    void lateUpdate() override;

private:
    // What the last look found the piece inside with: the engine's stamp then, and the
    // fence. While the piece's world transform is unchanged since and the fence stands,
    // the look is spared (thousands of pieces lie still most of the time).
    struct Inside {
        bool known = false;
        std::uint64_t stamp = 0;
        Arena reach;
        float margin = 0;
    };
    [[nodiscard]] bool stillInside() const;
    Rigidbody2D* body_ = nullptr;
    Inside inside_;
};

} // namespace vl
