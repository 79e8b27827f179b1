/*
 * Serves ranked boards and player names from memory, so a board query never reads the store. A
 * load fills both maps and returns the store's clock from before it; catch-up passes then start
 * from that clock, merge newer rows and move it on. One shared mutex guards both maps: queries
 * hold it together, changes hold it alone. Old day boards are dropped at the end of each catch-up
 * pass.
 */
#include "server/Boards.h"

#include <ctime>
#include <mutex>

#include "server/Database.h"

// A page of the load, as SQL text: a constant of the source, never input.
#define VL_LOAD_PAGE_SQL "50000"

namespace vl::server {

// Counts today as day 0, so DAY_BOARDS_KEPT - 1, which is 7, gives the oldest of the eight days
// kept.
std::string utcDay(int daysBack) {
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysBack) * 86400;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

std::optional<BoardKind> boardNamed(std::string_view name) {
    if (name == "score") return BoardKind::Score;
    if (name == "survival") return BoardKind::Survival;
    if (name == "kills") return BoardKind::Kills;
    return std::nullopt;
}

void Boards::offer(BoardKind kind, const std::string& period, std::int64_t player, std::int64_t value) {
    std::unique_lock lock(mutex_);
    // The first entry for a kind and period creates its board.
    boards_[{kind, period}].offer(player, value);
}

void Boards::setName(std::int64_t player, const std::string& name) {
    std::unique_lock lock(mutex_);
    names_[player] = name;
}

// Takes no lock: the caller must hold mutex_. A player without a known name gets an empty one.
Boards::NamedRow Boards::named(const RankBoard::Row& row) const {
    auto it = names_.find(row.player);
    return {row.rank, it == names_.end() ? std::string() : it->second, row.value};
}

Boards::View Boards::view(BoardKind kind, const std::string& period,
                          std::optional<std::int64_t> player) const {
    std::shared_lock lock(mutex_);
    View v;
    auto it = boards_.find({kind, period});
    // An unknown board gives an empty view. It is looked up with find because inserting one would
    // change the map under a shared lock.
    if (it == boards_.end()) return v;
    const RankBoard& board = it->second;
    v.total = board.size();
    for (const RankBoard::Row& r : board.top(TOP_ROWS))
        v.top.push_back(named(r));
    if (player) {
        // A player with no entry here leaves both `me` and `around` empty.
        if (auto me = board.rowOf(*player)) {
            v.me = named(*me);
            for (const RankBoard::Row& r : board.around(*player, AROUND_ROWS))
                v.around.push_back(named(r));
        }
    }
    return v;
}

std::size_t Boards::entries() const {
    std::shared_lock lock(mutex_);
    std::size_t n = 0;
    for (const auto& [key, board] : boards_)
        n += board.size();
    return n;
}

std::string Boards::load(DbConnection& db) {
    const std::string since = db.exec("SELECT now()::text").text(0, 0);
    std::unique_lock lock(mutex_);
    boards_.clear();
    names_.clear();
    // Sorts before Score, which is 0, so the first page starts at the first row.
    std::int64_t lastBoard = -1;
    std::string lastPeriod;
    std::int64_t lastPlayer = 0;
    for (;;) {
        // Each page resumes just after the last key read, so no offset is counted and rows stored
        // meanwhile do not shift the pages.
        DbResult r = db.exec("SELECT board, period, player, value FROM board_entries "
                             "WHERE (board, period, player) > ($1::smallint, $2, $3::bigint) "
                             "AND (period = 'all' OR period >= $4) "
                             "ORDER BY board, period, player LIMIT " VL_LOAD_PAGE_SQL,
                             {lastBoard, lastPeriod, lastPlayer, utcDay(DAY_BOARDS_KEPT - 1)});
        // Only an empty page ends the loop; a short one costs one more query.
        if (r.rows() == 0) break;
        for (int i = 0; i < r.rows(); ++i)
            boards_[{static_cast<BoardKind>(r.number(i, 0)), r.text(i, 1)}].offer(r.number(i, 2),
                                                                                  r.number(i, 3));
        const int last = r.rows() - 1;
        lastBoard = r.number(last, 0);
        lastPeriod = r.text(last, 1);
        lastPlayer = r.number(last, 2);
    }
    std::int64_t lastId = 0;
    for (;;) {
        DbResult r = db.exec("SELECT id, name FROM players WHERE id > $1::bigint AND name <> '' "
                             "ORDER BY id LIMIT " VL_LOAD_PAGE_SQL,
                             {lastId});
        if (r.rows() == 0) break;
        for (int i = 0; i < r.rows(); ++i)
            names_[r.number(i, 0)] = r.text(i, 1);
        lastId = r.number(r.rows() - 1, 0);
    }
    return since;
}

void Boards::catchUp(DbConnection& db, std::string& since) {
    // Passes overlap by ten seconds, so the same row can be offered again in several of them.
    DbResult entries = db.exec("SELECT board, period, player, value, updated::text FROM board_entries "
                               "WHERE updated > $1::timestamptz - interval '10 seconds' ORDER BY updated",
                               {since});
    DbResult names = db.exec("SELECT id, name, name_updated::text FROM players "
                             "WHERE name <> '' AND name_updated > $1::timestamptz - interval '10 seconds' "
                             "ORDER BY name_updated",
                             {since});
    // Taken after the two reads, so board queries do not wait for them.
    std::unique_lock lock(mutex_);
    for (int i = 0; i < entries.rows(); ++i)
        boards_[{static_cast<BoardKind>(entries.number(i, 0)), entries.text(i, 1)}].offer(
            entries.number(i, 2), entries.number(i, 3));
    for (int i = 0; i < names.rows(); ++i)
        names_[names.number(i, 0)] = names.text(i, 1);
    // Each text is the store's own timestamp; the later of the two lists' last rows wins.
    std::string latest = since;
    if (entries.rows() > 0) latest = entries.text(entries.rows() - 1, 4);
    if (names.rows() > 0) {
        const std::string n = names.text(names.rows() - 1, 2);
        if (entries.rows() == 0) {
            latest = n;
        } else {
            // The store compares these as times, which does not depend on how their text is
            // written.
            latest =
                db.exec("SELECT greatest($1::timestamptz, $2::timestamptz)::text", {latest, n}).text(0, 0);
        }
    }
    // Reached only when every query succeeded; after a DbError the next pass starts from the old
    // time again.
    since = latest;
    // dropOldDays locks the same mutex, which is not recursive, so holding it here would deadlock.
    lock.unlock();
    dropOldDays();
}

void Boards::dropOldDays() {
    const std::string oldest = utcDay(DAY_BOARDS_KEPT - 1);
    std::unique_lock lock(mutex_);
    // Days as "YYYY-MM-DD" sort as text; "all" sorts after every day.
    for (auto it = boards_.begin(); it != boards_.end();) {
        if (it->first.second != ALL_TIME && it->first.second < oldest) {
            it = boards_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vl::server
