#include "fighters/NearestGrid.h"

#include <algorithm>

namespace vl {

namespace {
// About two points a cell: few to judge in each, few empty cells to walk through.
constexpr double POINTS_PER_CELL = 2;
constexpr std::uint32_t MAX_SIDE = 1024;
} // namespace

void NearestGrid::reset(Vec2 min, Vec2 max, std::size_t points, std::size_t capacity) {
    capacity = std::max(capacity, points);
    double w = double(max.x) - double(min.x);
    double h = double(max.y) - double(min.y);
    if (!(w > 0) || !std::isfinite(w)) w = 1;
    if (!(h > 0) || !std::isfinite(h)) h = 1;
    x0_ = std::isfinite(min.x) ? double(min.x) : 0.0;
    y0_ = std::isfinite(min.y) ? double(min.y) : 0.0;
    const double cells = std::max(1.0, double(points) / POINTS_PER_CELL);
    cell_ = std::max(std::sqrt(w * h / cells), 1e-3);
    width_ = std::uint32_t(std::clamp(std::ceil(w / cell_), 1.0, double(MAX_SIDE)));
    height_ = std::uint32_t(std::clamp(std::ceil(h / cell_), 1.0, double(MAX_SIDE)));
    // A box too long for the cap on one side: cells grow to cover it.
    cell_ = std::max({cell_, w / width_, h / height_});
    reserve(capacity);
    head_.assign(std::size_t(width_) * height_, -1);
    next_.assign(capacity, -1);
    prev_.assign(capacity, -1);
    cellOfId_.assign(capacity, -1);
}

void NearestGrid::reserve(std::size_t capacity) {
    // Cells for the capacity: the cells a full grid asks for, plus a row and a column
    // of rounding up.
    head_.reserve(std::size_t(double(capacity) / POINTS_PER_CELL) + 2 * MAX_SIDE + 2);
    next_.reserve(capacity);
    prev_.reserve(capacity);
    cellOfId_.reserve(capacity);
}

std::int32_t NearestGrid::cellOf(Vec2 p) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return -1;
    const double fx = std::floor((double(p.x) - x0_) / cell_);
    const double fy = std::floor((double(p.y) - y0_) / cell_);
    const auto x = std::uint32_t(std::clamp(fx, 0.0, double(width_ - 1)));
    const auto y = std::uint32_t(std::clamp(fy, 0.0, double(height_ - 1)));
    return std::int32_t(y * width_ + x);
}

void NearestGrid::unlink(std::uint32_t id) {
    const std::int32_t c = cellOfId_[id];
    if (c < 0) return;
    const std::int32_t before = prev_[id], after = next_[id];
    if (before >= 0)
        next_[std::size_t(before)] = after;
    else
        head_[std::size_t(c)] = after;
    if (after >= 0) prev_[std::size_t(after)] = before;
    cellOfId_[id] = -1;
}

void NearestGrid::place(std::uint32_t id, Vec2 p) {
    if (id >= cellOfId_.size()) return;
    const std::int32_t c = cellOf(p);
    if (c == cellOfId_[id]) return;
    unlink(id);
    if (c < 0) return;
    const std::int32_t first = head_[std::size_t(c)];
    prev_[id] = -1;
    next_[id] = first;
    if (first >= 0) prev_[std::size_t(first)] = std::int32_t(id);
    head_[std::size_t(c)] = std::int32_t(id);
    cellOfId_[id] = c;
}

} // namespace vl
