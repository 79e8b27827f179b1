#pragma once

// Every board the server answers, held in memory (rebuilt from the store at start,
// updated after each committed ranking), with the names of the players on them.

#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/RankBoard.h"

namespace vl::server {

class DbConnection;

enum class BoardKind : std::int32_t { Score = 0, Survival = 1, Kills = 2 };
constexpr const char* ALL_TIME = "all";
constexpr std::size_t TOP_ROWS = 100;
constexpr std::size_t AROUND_ROWS = 5;
// Day boards in memory: today's and the days before it, this many in all.
constexpr int DAY_BOARDS_KEPT = 8;

// A UTC day, "YYYY-MM-DD", `daysBack` days before today.
[[nodiscard]] std::string utcDay(int daysBack = 0);

[[nodiscard]] std::optional<BoardKind> boardNamed(std::string_view name);

class Boards {
public:
    struct NamedRow {
        std::int64_t rank = 0;
        std::string name;
        std::int64_t value = 0;
    };
    struct View {
        std::size_t total = 0;
        std::vector<NamedRow> top;
        std::optional<NamedRow> me;
        std::vector<NamedRow> around;
    };

    // `period` is ALL_TIME or a day, "YYYY-MM-DD".
    void offer(BoardKind kind, const std::string& period, std::int64_t player, std::int64_t value);
    void setName(std::int64_t player, const std::string& name);
    [[nodiscard]] View view(BoardKind kind, const std::string& period,
                            std::optional<std::int64_t> player) const;
    // Reads every stored entry and name, a page at a time; returns the store's clock
    // from before the load, for the first catchUp.
    std::string load(DbConnection& db);
    // Takes in what was stored since `since` (by this copy of the server or another),
    // and moves `since` on. Reads a few seconds back each time: a change is stamped just
    // before its commit, so one committed late is still seen.
    void catchUp(DbConnection& db, std::string& since);
    // Lets go of the day boards older than DAY_BOARDS_KEPT days (their rows stay stored).
    void dropOldDays();
    [[nodiscard]] std::size_t entries() const;

private:
    [[nodiscard]] NamedRow named(const RankBoard::Row& row) const;

    mutable std::shared_mutex mutex_;
    std::map<std::pair<BoardKind, std::string>, RankBoard> boards_;
    std::unordered_map<std::int64_t, std::string> names_;
};

} // namespace vl::server
