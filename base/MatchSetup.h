#pragma once

#include <vector>

#include "base/Arena.h"
#include "platform/engine/Math.h"

namespace vl {

class Random;

// The scene's values for a match, read by every layer: how many bots it fields, the
// arena, the fighters' speeds and spear sizes, the steering scheme and the knights'
// colours. The match manager owns the one instance and publishes it in `current` while
// it lives.
struct MatchSetup {
    // The match the game is tuned for: 40 bots among 30 pieces. Another bot count keeps
    // their proportion (and the scene grows its arena to keep the bots' density).
    static constexpr int BASE_BOT_COUNT = 40;
    static constexpr int BASE_START_PIECES = 30;

    static const MatchSetup* current;

    // The pieces lying about at the start of a match of `bots` bots: 30 for every 40,
    // to the nearest piece.
    [[nodiscard]] static constexpr int startPiecesFor(int bots) {
        return bots <= 0 ? 0
                         : static_cast<int>(
                               (static_cast<long long>(bots) * BASE_START_PIECES + BASE_BOT_COUNT / 2) /
                               BASE_BOT_COUNT);
    }

    int botCount = BASE_BOT_COUNT;
    int startPieceCount = BASE_START_PIECES;
    Arena arena;
    float wallMargin = 0; // how far the player's centre stays from its wall
    float initialMoveSpeed = 0, initialSpearSize = 0, initialRotateSpeed = 0, maxSpearSize = 0;
    float rotateSpeedDivider = 1, moveSpeedDivider = 1;
    int controllerType = 0;
    std::vector<Color> colorList;

    // Where the player's knight can stand: inside its wall by the wall's margin, as the
    // wall clamps it.
    [[nodiscard]] constexpr Arena playerReach() const {
        return arena.inset(Arena::EDGE_ZONE).inset(wallMargin);
    }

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
