#pragma once

// The insides of a trail's points, the renderer's own: included by its sources (and
// its tests) only.

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "platform/render/Render.h"

namespace vl::detail {

// The points oldest first, in a ring of MAX_POINTS taken once: a moving trail drops
// its oldest point every frame, and dropping moves nothing.
class TrailPoints {
public:
    using Point = Trail::Point;
    class Iterator {
    public:
        Iterator(const TrailPoints& points, size_t i) : points_(&points), i_(i) {}
        const Point& operator*() const { return (*points_)[i_]; }
        const Point* operator->() const { return &(*points_)[i_]; }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }

    private:
        const TrailPoints* points_;
        size_t i_;
    };
    TrailPoints() : ring_(MAX_POINTS) {}
    [[nodiscard]] size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    const Point& operator[](size_t i) const { return ring_[(head_ + i) & MASK]; }
    [[nodiscard]] const Point& front() const { return (*this)[0]; }
    [[nodiscard]] const Point& back() const { return (*this)[count_ - 1]; }
    [[nodiscard]] Iterator begin() const { return {*this, 0}; }
    [[nodiscard]] Iterator end() const { return {*this, count_}; }

private:
    friend class vl::Trail;
    using Box = Trail::Box;
    static constexpr size_t MAX_POINTS = Trail::MAX_POINTS;
    static constexpr size_t MASK = MAX_POINTS - 1;
    static_assert((MAX_POINTS & MASK) == 0);
    // The ring in blocks of BLOCK slots, each with a box round the points written
    // into it since it was last begun afresh: points dropped from its front stay in
    // its box, so that the blocks' boxes hold every point left without a look at them.
    static constexpr size_t BLOCK = 16, BLOCKS = MAX_POINTS / BLOCK;
    static_assert(MAX_POINTS % BLOCK == 0);
    void clear() { head_ = count_ = 0; }
    void dropOldest(size_t n) {
        head_ = (head_ + n) & MASK;
        count_ -= n;
    }
    // The oldest goes first when the ring is full.
    void push(Point q) {
        if (count_ == MAX_POINTS) dropOldest(1);
        const size_t at = (head_ + count_) & MASK;
        ring_[at] = q;
        // A block is begun afresh once none of its points is left: the first
        // written into it since, unless the oldest points still lie in it.
        Box& b = blocks_[at / BLOCK];
        if (count_ == 0 || (at % BLOCK == 0 && head_ / BLOCK != at / BLOCK))
            b = {q.p, q.p};
        else
            join(b, {q.p, q.p});
        ++count_;
    }
    // The newest point moved on (there is one).
    void moveNewest(Point q) {
        const size_t at = (head_ + count_ - 1) & MASK;
        ring_[at] = q;
        join(blocks_[at / BLOCK], {q.p, q.p});
    }
    // A box holding every point (there is one): the blocks' boxes joined.
    [[nodiscard]] Box cover() const {
        const size_t first = head_ / BLOCK;
        const size_t spanned = std::min(BLOCKS, (head_ % BLOCK + count_ - 1) / BLOCK + 1);
        Box box = blocks_[first];
        for (size_t k = 1; k < spanned; ++k)
            join(box, blocks_[(first + k) % BLOCKS]);
        return box;
    }
    static void join(Box& b, const Box& o) {
        b.min = {std::min(b.min.x, o.min.x), std::min(b.min.y, o.min.y)};
        b.max = {std::max(b.max.x, o.max.x), std::max(b.max.y, o.max.y)};
    }
    std::vector<Point> ring_;
    Box blocks_[BLOCKS];
    size_t head_ = 0, count_ = 0;
};

} // namespace vl::detail

namespace vl {

inline const detail::TrailPoints& Trail::points() const {
    return *std::launder(reinterpret_cast<const detail::TrailPoints*>(pointsStore_));
}
inline detail::TrailPoints& Trail::ring() {
    return *std::launder(reinterpret_cast<detail::TrailPoints*>(pointsStore_));
}

} // namespace vl
