#pragma once

// One board's best value per player, ordered so that a rank, the top rows and the rows
// around a player each cost O(log n): PostgreSQL's COUNT over an index is linear in the
// rows it counts, so the ranks live here and the store keeps the values.

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vl::server {

class RankBoard {
public:
    struct Row {
        std::int64_t rank = 0; // competition ranking: ties share the better rank
        std::int64_t player = 0;
        std::int64_t value = 0;
    };

    // Keeps the player's best; false when `value` does not beat it.
    bool offer(std::int64_t player, std::int64_t value);
    [[nodiscard]] std::size_t size() const { return order_.size(); }
    [[nodiscard]] std::optional<Row> rowOf(std::int64_t player) const;
    [[nodiscard]] std::vector<Row> top(std::size_t count) const;
    // Up to `each` rows above the player, the player, and up to `each` below.
    [[nodiscard]] std::vector<Row> around(std::int64_t player, std::size_t each) const;

private:
    // Larger values first; the player breaks ties so every key is distinct.
    using Key = std::pair<std::int64_t, std::int64_t>;
    using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;

    [[nodiscard]] std::int64_t rankOfValue(std::int64_t value) const;
    [[nodiscard]] Row rowAt(Tree::const_iterator it) const;

    Tree order_;
    std::unordered_map<std::int64_t, std::int64_t> best_;
};

} // namespace vl::server
