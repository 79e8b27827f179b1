#pragma once

#include <vector>

#include "base/Arena.h"
#include "platform/engine/Math.h"

namespace vl {

class Random;

// The scene's values for a match, read by every layer: the arena, the fighters' speeds
// and spear sizes, the steering scheme and the knights' colours. The match manager owns
// the one instance and publishes it in `current` while it lives.
struct MatchSetup {
    static constexpr int BOT_COUNT = 40;

    static const MatchSetup* current;

    Arena arena;
    float initialMoveSpeed = 0, initialSpearSize = 0, initialRotateSpeed = 0, maxSpearSize = 0;
    float rotateSpeedDivider = 1, moveSpeedDivider = 1;
    int controllerType = 0;
    std::vector<Color> colorList;

    // Speeds fall as the spear grows past its starting size.
    [[nodiscard]] float moveSpeedFor(float spearSize) const {
        return initialMoveSpeed - (spearSize - initialSpearSize) / moveSpeedDivider;
    }
    [[nodiscard]] float rotateSpeedFor(float spearSize) const {
        return initialRotateSpeed - (spearSize - initialSpearSize) / rotateSpeedDivider;
    }

    // A stored id from a longer colour list (or a damaged store) falls back to the first colour.
    [[nodiscard]] Color selectedKnightColor(int colorId) const;
    [[nodiscard]] Color randomKnightColor(Random& rng) const;
};

} // namespace vl
