/*
 * Keeps each player's best in two structures that must agree: a map from player to value, and a
 * tree of negated value and player that can count the keys before a given one. offer updates both;
 * the readers take values from the map and positions from the tree.
 */
#include "server/RankBoard.h"

#include <limits>

namespace vl::server {

bool RankBoard::offer(std::int64_t player, std::int64_t value) {
    auto [it, fresh] = best_.try_emplace(player, value);
    if (!fresh) {
        if (value <= it->second) return false;
        // The old key is built from the old value, so it has to go before the value is
        // overwritten, or the player would stay in the tree twice.
        order_.erase(Key{-it->second, player});
        it->second = value;
    }
    order_.insert(Key{-value, player});
    return true;
}

std::int64_t RankBoard::rankOfValue(std::int64_t value) const {
    // The lowest possible player sorts ahead of ties, so only strictly better values count: 50,
    // 50, 30 rank 1, 1, 3.
    return static_cast<std::int64_t>(
               order_.order_of_key(Key{-value, std::numeric_limits<std::int64_t>::min()})) +
           1;
}

RankBoard::Row RankBoard::rowAt(Tree::const_iterator it) const {
    return {rankOfValue(-it->first), it->second, -it->first};
}

std::optional<RankBoard::Row> RankBoard::rowOf(std::int64_t player) const {
    auto it = best_.find(player);
    if (it == best_.end()) return std::nullopt;
    return Row{rankOfValue(it->second), player, it->second};
}

std::vector<RankBoard::Row> RankBoard::top(std::size_t count) const {
    std::vector<Row> rows;
    for (auto it = order_.begin(); it != order_.end() && rows.size() < count; ++it)
        rows.push_back(rowAt(it));
    return rows;
}

std::vector<RankBoard::Row> RankBoard::around(std::int64_t player, std::size_t each) const {
    std::vector<Row> rows;
    auto found = best_.find(player);
    if (found == best_.end()) return rows;
    const std::size_t at = order_.order_of_key(Key{-found->second, player});
    // Unsigned, so clamped rather than allowed to wrap near the top.
    const std::size_t from = at > each ? at - each : 0;
    auto it = order_.find_by_order(from);
    for (std::size_t i = from; i <= at + each && it != order_.end(); ++i, ++it)
        rows.push_back(rowAt(it));
    return rows;
}

} // namespace vl::server
