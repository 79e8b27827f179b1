#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"

namespace vl {

// Points by the cell they lie in, for "which is nearest" questions that must give the
// answer of a scan over every point: the search visits the cells ring by ring around
// the asker and ends only once no point left unvisited can be as near as the best so
// far. The caller judges the points it is shown, so every tie and skip rule stays its
// own. Points outside the box fall into its border cells; a point that is not a
// finite number lies in no cell (no finite distance can be beaten by it).
//
// The storage is sized by reset() and reused: placing and moving points allocates
// nothing once the grid has held that many.
class NearestGrid {
public:
    // Empties the grid and lays cells over [min, max] for about `points` points, with
    // room for ids below `capacity` (at least `points`) and for the cells that many
    // would take, so that later resets up to that many allocate nothing.
    void reset(Vec2 min, Vec2 max, std::size_t points, std::size_t capacity);
    // Room for ids below `capacity` and their cells, taken now rather than at the next reset.
    void reserve(std::size_t capacity);
    // Puts point `id` (below the capacity of reset) at p, or moves it there.
    void place(std::uint32_t id, Vec2 p);

    // Shows `visit(id)` every point of the cells around `from`, nearest rings first,
    // until `done(reach)` answers true: reach is a distance that every point not yet
    // shown is at least as far as. Ends by itself once every cell has been shown.
    template <typename Visit, typename Done> void search(Vec2 from, Visit&& visit, Done&& done) const {
        if (width_ == 0) return;
        const double fx = (double(from.x) - x0_) / cell_;
        const double fy = (double(from.y) - y0_) / cell_;
        // A far-away asker starts at the first ring that reaches the grid.
        const long cx = clampIndex(std::floor(fx));
        const long cy = clampIndex(std::floor(fy));
        const long w = long(width_), h = long(height_);
        long r = std::max({0L, cx - (w - 1), -cx, cy - (h - 1), -cy});
        for (;; ++r) {
            const long x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
            for (long y = std::max(y0, 0L); y <= std::min(y1, h - 1); ++y) {
                const bool edgeRow = y == y0 || y == y1;
                for (long x = std::max(x0, 0L); x <= std::min(x1, w - 1); ++x) {
                    if (!edgeRow && x != x0 && x != x1) {
                        x = x1 - 1; // the inside of the ring was shown before
                        continue;
                    }
                    for (std::int32_t id = head_[std::size_t(y * w + x)]; id >= 0;
                         id = next_[std::size_t(id)])
                        visit(std::uint32_t(id));
                }
            }
            if (x0 <= 0 && y0 <= 0 && x1 >= w - 1 && y1 >= h - 1) return; // every cell shown
            // The nearest any unshown point can be: the way out of the square of shown cells.
            const double reach =
                std::min({fx - double(x0), double(x1 + 1) - fx, fy - double(y0), double(y1 + 1) - fy}) *
                cell_;
            if (reach > 0 && done(reach)) return;
        }
    }

private:
    static long clampIndex(double v) {
        constexpr double LIMIT = 1 << 30;
        if (!(v > -LIMIT)) return -(1L << 30); // also a NaN
        return v < LIMIT ? long(v) : (1L << 30);
    }
    [[nodiscard]] std::int32_t cellOf(Vec2 p) const;
    void unlink(std::uint32_t id);

    double x0_ = 0, y0_ = 0, cell_ = 1;
    std::uint32_t width_ = 0, height_ = 0;
    std::vector<std::int32_t> head_; // first point of each cell, -1 for none
    std::vector<std::int32_t> next_, prev_, cellOfId_;
};

} // namespace vl
