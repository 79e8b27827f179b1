#pragma once

#include <algorithm>

#include "platform/engine/Math.h"
#include "platform/engine/Random.h"

namespace vl {

// The bounded arena every fighter and piece lives in: an axis-aligned rectangle.
struct Arena {
    // A bot turns back once inside this far of an edge. The player's wall stands there too,
    // so no spot the player can reach lies beyond the bots' reach.
    static constexpr float EDGE_ZONE = 12;

    float minX = 0, maxX = 0, minY = 0, maxY = 0;

    // The arena shrunk by `margin` on every side: the part the player can reach is
    // inset(EDGE_ZONE).
    [[nodiscard]] constexpr Arena inset(float margin) const {
        return {minX + margin, maxX - margin, minY + margin, maxY - margin};
    }

    [[nodiscard]] constexpr bool operator==(const Arena&) const = default;

    [[nodiscard]] constexpr Vec2 centre() const { return {(minX + maxX) * 0.5f, (minY + maxY) * 0.5f}; }
    [[nodiscard]] constexpr float width() const { return maxX - minX; }
    [[nodiscard]] constexpr float height() const { return maxY - minY; }

    // A uniform point at least `margin` inside every edge. x is drawn before y: the draw
    // order is part of a seeded match.
    [[nodiscard]] Vec2 randomPoint(Random& rng, float margin) const {
        const float x = rng.range(minX + margin, maxX - margin);
        const float y = rng.range(minY + margin, maxY - margin);
        return {x, y};
    }

    // Whether p lies at least `margin` inside every edge (a negative margin reaches outside).
    [[nodiscard]] constexpr bool contains(Vec2 p, float margin = 0) const {
        return p.x >= minX + margin && p.x <= maxX - margin && p.y >= minY + margin && p.y <= maxY - margin;
    }

    // p moved to the nearest point at least `margin` inside every edge.
    [[nodiscard]] constexpr Vec2 clamp(Vec2 p, float margin = 0) const {
        return {std::clamp(p.x, minX + margin, maxX - margin), std::clamp(p.y, minY + margin, maxY - margin)};
    }
};

} // namespace vl
