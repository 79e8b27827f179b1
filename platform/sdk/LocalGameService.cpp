/*
 * Keeps a local player, scores and achievement progress in SQLite, with a copy of the player and
 * the progress in memory. Requests are queued as closures in pending_ and do their work when
 * poll() delivers them; signOut() and setPlayerName() act at once. A null db_ means there is no
 * usable connection: a failed write drops it, and the next request reconnects through ensureDb().
 * The file supplies the player's state at startup, while on a reconnect memory wins and is written
 * back. failing_ spans a run of failures, so that its start and its end are each logged once.
 */
#include "platform/sdk/LocalGameService.h"

#include "platform/engine/Log.h"
#include "platform/store/SqliteSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vl {

using sqlite::Check;
using sqlite::Health;
using sqlite::Statement;

// Exists only as a whole: connect() publishes it once all four statements are prepared, so code
// holding a non-null db_ may use each of them unchecked.
struct LocalGameService::Db {
    sqlite::Connection conn; // declared first: closed after the statements are finalized
    Statement insertScore, bestScores, upsertProgress, savePlayer;
};

namespace {

constexpr const char* INSERT_SCORE = "INSERT INTO gs_scores (board, value, at) VALUES (?1, ?2, ?3)";
// Ties go to the earlier report, and rowid settles equal times. Values 50 at time 2, 50 at time 1
// and 70 at time 3 come back as 70, 50 (time 1), 50 (time 2).
constexpr const char* BEST_SCORES = "SELECT value, at FROM gs_scores WHERE board = ?1 "
                                    "ORDER BY value DESC, at ASC, rowid ASC LIMIT ?2";
// max() keeps progress from falling: 60 stored and 40 reported leaves 60.
constexpr const char* UPSERT_PROGRESS =
    "INSERT INTO gs_achievements (id, percent) VALUES (?1, ?2) "
    "ON CONFLICT (id) DO UPDATE SET percent = max(percent, excluded.percent)";
constexpr const char* ALL_PROGRESS = "SELECT id, percent FROM gs_achievements";
// Does nothing when row 1 exists, so the default name never replaces a saved one. SAVE_PLAYER is a
// plain UPDATE and relies on this row being there.
constexpr const char* ADD_PLAYER = "INSERT OR IGNORE INTO gs_player (id, name, signed_in) VALUES (1, ?1, 0)";
constexpr const char* SAVE_PLAYER = "UPDATE gs_player SET name = ?1, signed_in = ?2 WHERE id = 1";
constexpr const char* LOAD_PLAYER = "SELECT name, signed_in FROM gs_player WHERE id = 1";
constexpr const char* SCORES_INDEX = "gs_scores_best";
constexpr const char* CREATE_SCORES_INDEX =
    "CREATE INDEX IF NOT EXISTS gs_scores_best ON gs_scores (board, value DESC)";

// The statements double as the layout test: a table is usable if all of them compile against it. A
// new query on a table belongs in its list too, or an old layout would pass set-up and fail later.
struct TableLayout {
    const char* name;
    const char* create;
    std::vector<const char*> statements; // everything this code runs on it
};

const std::vector<TableLayout>& tables() {
    static const std::vector<TableLayout> all = {
        {"gs_scores",
         "CREATE TABLE gs_scores (board TEXT, value INTEGER, at INTEGER)",
         {INSERT_SCORE, BEST_SCORES}},
        {"gs_achievements",
         "CREATE TABLE gs_achievements (id TEXT PRIMARY KEY, percent REAL)",
         {UPSERT_PROGRESS, ALL_PROGRESS}},
        {"gs_player",
         "CREATE TABLE gs_player (id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, "
         "signed_in INTEGER NOT NULL)",
         {ADD_PLAYER, SAVE_PLAYER, LOAD_PLAYER}},
    };
    return all;
}

// Filled inside the set-up transaction and copied into the service by connect() only after the
// database has been opened.
struct Loaded {
    std::string playerName;
    bool signedIn = false;
    std::map<std::string, double, std::less<>> achievements;
    std::vector<std::pair<std::string, std::string>> renamed; // table, kept-aside name
};

// A table found with a layout this code cannot use keeps its rows under a new
// name; the rest of the file (the preferences, say) is left alone.
Check renameAside(sqlite3* db, const TableLayout& table, std::string& keptAs) {
    // Takes the first free name, so tables set aside earlier are kept: with gs_scores_damaged_1
    // present, the next is gs_scores_damaged_2.
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = std::string(table.name) + "_damaged_" + std::to_string(n);
        bool taken = false;
        if (Check c = sqlite::schemaHas(db, candidate, taken); !c.ok()) return c;
        if (taken) continue;
        // Names below are this file's own constants and counter, never input.
        std::string sql = std::string("DROP INDEX IF EXISTS ") + SCORES_INDEX + "; ALTER TABLE \"" +
                          table.name + "\" RENAME TO \"" + candidate + "\"";
        // The index is dropped first because it would follow the renamed table and keep its name;
        // CREATE INDEX IF NOT EXISTS would then skip the fresh gs_scores.
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return sqlite::classify(rc, db, "setting a damaged table aside");
        keptAs = std::move(candidate);
        return {};
    }
    return {Health::Unavailable, std::string("no free name to set ") + table.name + " aside"};
}

// Expects an open transaction, since it may rename, create and insert in several steps that must
// all hold or none. Any failure is returned at once and setupTables() rolls back.
Check setupTablesInTransaction(sqlite3* db, const std::string& defaultName, Loaded& out) {
    out = Loaded{};
    for (const TableLayout& table : tables()) {
        bool exists = false;
        if (Check c = sqlite::schemaHas(db, table.name, exists); !c.ok()) return c;
        if (exists) {
            for (const char* sql : table.statements) {
                // Preparing a statement checks its table and column names against the schema
                // without running it or changing a row.
                Statement probe(db, sql);
                if (probe.ok()) continue;
                // The mask strips SQLite's extended code, so 257 (1 + 256) still counts as
                // SQLITE_ERROR, 1. Other results, such as a busy or corrupt file, say nothing
                // about the layout, so the table must not be renamed because of them.
                if ((probe.prepareResult() & 0xff) != SQLITE_ERROR) {
                    return sqlite::classify(probe.prepareResult(), db, "reading the schema");
                }
                std::string keptAs;
                if (Check c = renameAside(db, table, keptAs); !c.ok()) return c;
                out.renamed.emplace_back(table.name, std::move(keptAs));
                // Falls through to the creation below, which now finds the name free.
                exists = false;
                break;
            }
        }
        if (!exists) {
            int rc = sqlite3_exec(db, table.create, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return sqlite::classify(rc, db, "creating the game service tables");
        }
    }
    // Runs after the loop because renameAside() drops this index whichever table it sets aside.
    int rc = sqlite3_exec(db, CREATE_SCORES_INDEX, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return sqlite::classify(rc, db, "creating the game service tables");

    Statement add(db, ADD_PLAYER);
    add.bindText(1, defaultName);
    if (rc = add.run(); rc != SQLITE_DONE) return sqlite::classify(rc, db, "adding the local player");

    Statement player(db, LOAD_PLAYER);
    {
        sqlite::ResetGuard guard(player);
        rc = player.step();
        if (rc == SQLITE_ROW) {
            out.playerName = player.columnText(0);
            out.signedIn = player.columnInt64(1) != 0;
        } else if (rc != SQLITE_DONE) {
            return sqlite::classify(rc, db, "reading the local player");
        }
    }
    Statement progress(db, ALL_PROGRESS);
    sqlite::ResetGuard guard(progress);
    while ((rc = progress.step()) == SQLITE_ROW) {
        out.achievements[progress.columnText(0)] = progress.columnDouble(1);
    }
    // The loop ends on any result but a row; only SQLITE_DONE means that the whole table was read.
    if (rc != SQLITE_DONE) return sqlite::classify(rc, db, "reading achievements");
    return {};
}

// One transaction for the whole set-up: a look at the schema and the tables made
// after it can never be split by another connection making them in between.
Check setupTables(sqlite3* db, const std::string& defaultName, Loaded& out) {
    // IMMEDIATE takes the write lock now, before the schema is read, rather than at the first
    // change.
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return sqlite::classify(rc, db, "setting up the game service tables");
    Check c = setupTablesInTransaction(db, defaultName, out);
    if (c.ok()) {
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) c = sqlite::classify(rc, db, "setting up the game service tables");
    }
    // Autocommit is off only while a transaction is open, so this covers both a failed set-up and
    // a failed COMMIT, and skips the rollback when SQLite has already done it.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return c;
}

} // namespace

LocalGameService::LocalGameService(std::string path) : LocalGameService(std::move(path), Options{}) {}

LocalGameService::LocalGameService(std::string path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
    // An exception leaves a working object without a connection; later requests try to open the
    // file again.
    try {
        // Set before connecting, so the player has a name even when nothing can be loaded.
        playerName_ = options_.defaultPlayerName;
        connect(/*atStartup=*/true);
    } catch (...) {
        db_.reset();
        failing_ = true;
    }
}

LocalGameService::~LocalGameService() {
    try {
        // Must happen in the destructor's body: the queued closures use this object's members,
        // which are still alive here.
        pending_.finishSilently();
    } catch (...) {
    }
}

// Opens the file, takes over what was loaded, then prepares the statements. It returns true only
// if db_ is set at the end; each failure on the way goes through noteFailure().
bool LocalGameService::connect(bool atStartup) {
    Loaded loaded;
    sqlite::OpenResult opened = sqlite::openDatabase(path_, options_.busyTimeoutMs, [&](sqlite3* db) {
        return setupTables(db, options_.defaultPlayerName, loaded);
    });
    if (!opened.keptAsidePath.empty()) {
        Log::warning("game service file '" + path_ + "' was damaged (" + opened.damage +
                     "): kept aside as '" + opened.keptAsidePath +
                     "', started with no scores or achievements");
    }
    for (const auto& [table, keptAs] : loaded.renamed) {
        Log::warning("game service table '" + table + "' in '" + path_ +
                     "' had an unexpected layout: kept as '" + keptAs + "', started afresh");
    }
    // Loaded state is also taken over when the file was opened read-only, so progress can be shown
    // though nothing can be saved.
    const bool haveState = opened.connection || opened.readOnly;
    if (haveState) {
        // Skipped on a reconnect: the player may have signed in or out or changed name meanwhile,
        // and the file's older values would undo that.
        if (atStartup) {
            authenticated_ = loaded.signedIn;
            playerName_ = loaded.playerName;
        }
        // Merged by the higher value, as in the table: 80 in memory and 60 in the file gives 80.
        // An id new to memory starts at 0.
        for (auto& [id, percent] : loaded.achievements) {
            double& known = achievements_[id];
            known = std::max(known, percent);
        }
    }
    if (!opened.connection) {
        noteFailure("game service file '" + path_ + "' not opened: " + opened.error +
                    "; scores and achievements are not saved until it can be written");
        return false;
    }

    // Built in a local first, so that a statement that fails to prepare leaves db_ null and closes
    // the connection on return.
    auto db = std::make_unique<Db>();
    db->conn = std::move(opened.connection);
    sqlite3* raw = db->conn.get();
    db->insertScore = Statement(raw, INSERT_SCORE);
    db->bestScores = Statement(raw, BEST_SCORES);
    db->upsertProgress = Statement(raw, UPSERT_PROGRESS);
    db->savePlayer = Statement(raw, SAVE_PLAYER);
    if (!db->insertScore.ok() || !db->bestScores.ok() || !db->upsertProgress.ok() || !db->savePlayer.ok()) {
        noteFailure("game service file '" + path_ + "' not prepared: " + db->conn.errorMessage());
        return false;
    }
    // Must be set before savePlayer(), which calls ensureDb(); with db_ still null that would
    // enter connect() again.
    db_ = std::move(db);
    if (!atStartup) savePlayer(); // what changed while the file was out of reach
    return db_ != nullptr;        // saving may have failed and dropped the connection
}

bool LocalGameService::ensureDb() { return db_ || connect(/*atStartup=*/false); }

// Only the first failure of a run is logged; failing_ silences the rest until noteSuccess().
void LocalGameService::noteFailure(const std::string& what) {
    if (!failing_) Log::error(what);
    failing_ = true;
}

// Called only after a write has completed, so merely opening the file again does not end a run of
// failures.
void LocalGameService::noteSuccess() {
    if (failing_) Log::info("game service file '" + path_ + "' is being saved to again");
    failing_ = false;
}

// Reads the message before dropping db_, because it belongs to that connection. Returns false so
// that a request can fail with "return writeFailed(...)".
bool LocalGameService::writeFailed(const std::string& doing) {
    const std::string error = db_ ? db_->conn.errorMessage() : std::string("no connection");
    noteFailure("game service file '" + path_ + "': " + doing + " not saved: " + error);
    db_.reset(); // the next request opens the file afresh
    return false;
}

void LocalGameService::savePlayer() {
    // When this reconnects, connect() has already saved the player once; the second save below
    // writes the same values.
    if (!ensureDb()) return;
    Statement& save = db_->savePlayer;
    save.bindText(1, playerName_).bindInt64(2, authenticated_ ? 1 : 0);
    if (save.run() != SQLITE_DONE) {
        writeFailed("the local player");
        return;
    }
    noteSuccess();
}

void LocalGameService::authenticate(Done done) {
    try {
        pending_.push(
            [this] {
                // Decided at delivery, so setSignInFails() still affects a request already queued.
                // The answer does not depend on the save: a player can be signed in while the file
                // is out of reach.
                authenticated_ = !options_.signInFails;
                savePlayer();
                return authenticated_;
            },
            std::move(done));
    } catch (...) {
    }
}

void LocalGameService::reportScore(std::string_view leaderboardId, int64_t value, Done done) {
    try {
        // The board name is copied into the closure because the caller's view may be gone by the
        // time poll() runs it.
        pending_.push(
            [this, board = std::string(leaderboardId), value] {
                // The sign-in is checked at delivery, so a score queued right after authenticate()
                // is accepted if that succeeds first. A signed-out player is refused before the
                // file is touched.
                if (!authenticated_ || !ensureDb()) return false;
                Statement& insert = db_->insertScore;
                // The time stored is that of delivery, not of the call to reportScore().
                insert.bindText(1, board).bindInt64(2, value).bindInt64(3, sqlite::unixMillisNow());
                if (insert.run() != SQLITE_DONE) return writeFailed("a score");
                noteSuccess();
                return true;
            },
            std::move(done));
    } catch (...) {
    }
}

void LocalGameService::reportProgress(std::string_view achievementId, double percent, Done done) {
    try {
        pending_.push(
            [this, id = std::string(achievementId), percent] {
                // NaN is refused here because std::clamp would let it through: its comparisons
                // with both bounds are false.
                if (!authenticated_ || std::isnan(percent) || !ensureDb()) return false;
                // 130 becomes 100 and -5 becomes 0; infinities land on the bounds as well.
                const double clamped = std::clamp(percent, 0.0, 100.0);
                Statement& upsert = db_->upsertProgress;
                upsert.bindText(1, id).bindDouble(2, clamped);
                if (upsert.run() != SQLITE_DONE) return writeFailed("achievement progress");
                // Updated only after the row is written, and by the same rule as the upsert, so
                // memory does not run ahead of the file.
                double& known = achievements_[id];
                known = std::max(known, clamped);
                noteSuccess();
                return true;
            },
            std::move(done));
    } catch (...) {
    }
}

void LocalGameService::submitMatch(std::string, Done done) {
    try {
        // Goes through the queue just to answer false, so that the callback comes from poll() like
        // the others.
        pending_.push([] { return false; }, std::move(done));
    } catch (...) {
    }
}

void LocalGameService::poll() { pending_.deliver(); }

std::vector<LocalGameService::ScoreEntry> LocalGameService::bestEntries(std::string_view board, int n) const {
    std::vector<ScoreEntry> entries;
    // Does not try to reconnect: without a connection the list is empty. The check on n matters
    // because SQLite reads a negative LIMIT as no limit.
    if (!db_ || n <= 0) return entries;
    try {
        Statement& query = db_->bestScores;
        // The statement is shared between calls, so it has to be reset on every way out before it
        // can be bound again.
        sqlite::ResetGuard guard(query);
        query.bindText(1, board).bindInt64(2, n);
        while (query.step() == SQLITE_ROW) {
            entries.push_back({query.columnInt64(0), query.columnInt64(1)});
        }
    } catch (...) {
    }
    return entries;
}

// Answers from memory, so it works without a connection. std::less<> lets the map be searched by
// string_view without building a string.
double LocalGameService::achievementPercent(std::string_view achievementId) const {
    auto it = achievements_.find(achievementId);
    return it == achievements_.end() ? 0.0 : it->second;
}

// Reads and clears in one step, so one request opens the screen once even if it was made several
// times.
bool LocalGameService::takeLeaderboardRequest() { return std::exchange(leaderboardRequested_, false); }

bool LocalGameService::takeAchievementsRequest() { return std::exchange(achievementsRequested_, false); }

// Takes effect ahead of the queue: scores and progress still waiting will be refused at delivery,
// unless a queued authenticate() runs before them. If the save fails, the state stays in memory
// and is written on the next reconnect.
void LocalGameService::signOut() {
    authenticated_ = false;
    try {
        savePlayer();
    } catch (...) {
    }
}

void LocalGameService::setPlayerName(std::string_view name) {
    try {
        // Copied into memory first, so the new name holds for this run and is written on a later
        // reconnect if the file cannot be saved now.
        playerName_ = std::string(name);
        savePlayer();
    } catch (...) {
    }
}

} // namespace vl
