#include "platform/store/SqliteStore.h"

#include "platform/engine/Log.h"
#include "platform/store/SqliteSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vl {

using sqlite::Check;
using sqlite::Health;
using sqlite::Statement;

struct SqliteStore::Db {
    sqlite::Connection conn; // declared first: closed after the statements are finalized
    Statement begin, commit, rollback, upsert, remove, selectOne;
};

struct SqliteStore::Loaded {
    std::vector<std::pair<std::string, MemoryStore::Value>> rows; // oldest first
    std::vector<std::pair<std::string, std::size_t>> large;       // texts left in the file: their sizes
    std::vector<std::pair<std::string, std::string>> rejected;    // key, why
};

namespace {

// No declared type on `value`: a value keeps the storage class it was written
// with (INTEGER or TEXT), and that class is the key's kind.
constexpr const char* CREATE_TABLE = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";
// A text's content is not read here (typeof reads only the row's header): each text is
// read through a blob handle, after its size, so a long one stays in the file.
constexpr const char* SELECT_ALL = "SELECT rowid, key, typeof(value), "
                                   "CASE WHEN typeof(value) = 'text' THEN NULL ELSE value END "
                                   "FROM prefs ORDER BY rowid";
constexpr const char* SELECT_ONE = "SELECT value FROM prefs WHERE key = ?1 AND typeof(value) = 'text'";
constexpr const char* DELETE = "DELETE FROM prefs WHERE key = ?1";
// Also checks the schema when prepared: it needs `key` to be unique.
constexpr const char* UPSERT = "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

// A statement this code runs does not fit the table found in the file.
Check schemaCheck(const Statement& s, sqlite3* db) {
    Check c = sqlite::classify(s.prepareResult(), db, "reading preferences");
    if (c.health == Health::Unavailable && (s.prepareResult() & 0xff) == SQLITE_ERROR) {
        c.health = Health::Damaged;
        c.detail = "unexpected schema (" + c.detail + ")";
    }
    return c;
}

const char* kindName(SqliteStore::Kind k) {
    return k == SqliteStore::Kind::Int ? "a whole number" : "a text";
}

// What a value read back looks like in a log line: short, one line.
std::string shownText(std::string text, bool quoted) {
    const bool cut = text.size() > 40;
    if (cut) text.resize(40);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return quoted ? "\"" + text + (cut ? "...\"" : "\"") : text;
}
std::string shown(const sqlite::Statement& all) {
    if (all.columnType(3) == SQLITE_BLOB) return "binary data";
    return shownText(all.columnText(3), false);
}

// A text of the row, or only its size when it is longer than `keepBelow` bytes.
bool readText(sqlite3* db, sqlite3_int64 rowid, std::size_t keepBelow, std::string& text, std::size_t& size) {
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db, "main", "prefs", "value", rowid, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return false;
    }
    const int n = sqlite3_blob_bytes(blob);
    size = static_cast<std::size_t>(std::max(n, 0));
    bool ok = true;
    if (size <= keepBelow) {
        text.resize(size);
        ok = size == 0 || sqlite3_blob_read(blob, text.data(), n, 0) == SQLITE_OK;
    }
    sqlite3_blob_close(blob);
    return ok;
}

// Creates the table if needed and reads every row into `out`.
Check loadPrefs(sqlite3* db, const SqliteStore::Options& options, SqliteStore::Loaded& out) {
    out = SqliteStore::Loaded{};
    bool exists = false;
    if (Check c = sqlite::schemaHas(db, "prefs", exists); !c.ok()) return c;
    int rc = SQLITE_OK;
    if (!exists) {
        rc = sqlite3_exec(db, CREATE_TABLE, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return sqlite::classify(rc, db, "creating the preferences table");
    }
    if (Statement probe(db, UPSERT); !probe.ok()) return schemaCheck(probe, db);
    Statement all(db, SELECT_ALL);
    if (!all.ok()) return schemaCheck(all, db);
    sqlite::ResetGuard guard(all);
    while ((rc = all.step()) == SQLITE_ROW) {
        const sqlite3_int64 rowid = all.columnInt64(0);
        std::string key = all.columnText(1);
        std::optional<MemoryStore::Value> value;
        std::string why;
        std::size_t largeSize = 0;
        switch (all.columnType(3)) {
        case SQLITE_INTEGER: {
            const int64_t v = all.columnInt64(3);
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
                value = static_cast<int32_t>(v);
            } else {
                why = "is " + std::to_string(v) + ", outside the 32-bit range";
            }
            break;
        }
        case SQLITE_NULL: { // a text, left unread by the query
            std::string text;
            std::size_t size = 0;
            if (!readText(db, rowid, SqliteStore::IN_MEMORY_TEXT_BYTES, text, size))
                return sqlite::classify(sqlite3_errcode(db), db, "reading preferences");
            if (size > SqliteStore::IN_MEMORY_TEXT_BYTES) {
                largeSize = size;
                value = std::string();
            } else {
                value = std::move(text);
            }
            break;
        }
        default: // REAL, BLOB: kinds this store never writes
            why = "is " + shown(all) + ", neither a whole number nor a text";
            break;
        }
        if (value) {
            auto expected = options.kinds.find(key);
            const bool isInt = std::holds_alternative<int32_t>(*value);
            if (expected != options.kinds.end() && isInt != (expected->second == SqliteStore::Kind::Int)) {
                const std::string seen = isInt ? std::to_string(std::get<int32_t>(*value))
                                         : largeSize != 0
                                             ? "a text of " + std::to_string(largeSize) + " bytes"
                                             : shownText(std::get<std::string>(*value), true);
                why = "is " + seen + ", not " + kindName(expected->second);
                value.reset();
            }
        }
        if (value && largeSize != 0) {
            out.large.emplace_back(std::move(key), largeSize);
        } else if (value) {
            out.rows.emplace_back(std::move(key), std::move(*value));
        } else {
            out.rejected.emplace_back(std::move(key), std::move(why));
        }
    }
    if (rc != SQLITE_DONE) return sqlite::classify(rc, db, "reading preferences");
    return {};
}

} // namespace

SqliteStore::SqliteStore(std::string path) : SqliteStore(std::move(path), Options{}) {}

SqliteStore::SqliteStore(std::string path, Options options) : path_(std::move(path)), options_(options) {
    try {
        connect(/*atStartup=*/true);
    } catch (...) {
        db_.reset();
        failing_ = true;
    }
}

SqliteStore::~SqliteStore() {
    try {
        // A value written on the worker lands before the last commit (well under a second);
        // removals alone are not waited for: cut off, they are done again at the next start.
        for (int i = 0; i < 500 && aside_.started() && !asideKey_.empty() && !finishAside(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!dirty_.empty()) saveDirty(); // the last try, failing or not
    } catch (...) {
    }
}

bool SqliteStore::connect(bool atStartup) {
    Loaded loaded;
    sqlite::OpenResult opened = sqlite::openDatabase(
        path_, options_.busyTimeoutMs, [&](sqlite3* db) { return loadPrefs(db, options_, loaded); });

    if (!opened.repairs.empty()) {
        std::string what;
        for (const std::string& r : opened.repairs)
            what += (what.empty() ? "" : "; ") + r;
        Log::warning("preferences file '" + path_ + "': mended what an earlier run left beside it (" + what +
                     ")");
    }
    reportRejected(loaded.rejected);

    if (!opened.keptAsidePath.empty()) {
        keptAside_ = opened.keptAsidePath;
        Log::warning("preferences file '" + path_ + "' was damaged (" + opened.damage +
                     "): kept it aside as '" + opened.keptAsidePath + "' and started with empty preferences");
        // Whatever is in memory is all there is now: the fresh file needs all of it.
        values_.forEach([this](const std::string& key, const MemoryStore::Value&) { dirty_.insert(key); });
    }
    if (!opened.connection) {
        // Without a connection a long text cannot be fetched later: it counts as absent.
        if (opened.readOnly) mergeLoaded(loaded, /*withLarge=*/false);
        std::string what = "Cannot open preferences file '" + path_ + "': " + opened.error;
        if (atStartup) what += "; preferences will be kept in memory until it can be written";
        noteFailure(what);
        return false;
    }

    auto db = std::make_unique<Db>();
    db->conn = std::move(opened.connection);
    sqlite3* raw = db->conn.get();
    db->begin = Statement(raw, "BEGIN IMMEDIATE");
    db->commit = Statement(raw, "COMMIT");
    db->rollback = Statement(raw, "ROLLBACK");
    db->upsert = Statement(raw, UPSERT);
    db->remove = Statement(raw, DELETE);
    db->selectOne = Statement(raw, SELECT_ONE);
    if (!db->begin.ok() || !db->commit.ok() || !db->rollback.ok() || !db->upsert.ok() || !db->remove.ok() ||
        !db->selectOne.ok()) {
        noteFailure("Cannot prepare preferences file '" + path_ + "': " + db->conn.errorMessage());
        return false;
    }
    mergeLoaded(loaded, /*withLarge=*/true);
    db_ = std::move(db);
    return true;
}

void SqliteStore::reportRejected(const std::vector<std::pair<std::string, std::string>>& rejected) {
    for (const auto& [key, why] : rejected) {
        // A value of ours never looks like this: it is left in the file, unread, until
        // the game writes that key again, and is said once.
        if (dirty_.contains(key) || !rejectedLogged_.insert(key).second) continue;
        Log::warning("preferences file '" + path_ + "': the value stored under \"" + key + "\" " + why +
                     "; it is treated as absent");
    }
}

void SqliteStore::mergeLoaded(Loaded& loaded, bool withLarge) {
    // Values written while the file was out of reach win over what it holds.
    for (auto& [key, value] : loaded.rows) {
        if (dirty_.contains(key)) continue;
        onDisk_.erase(key);
        values_.set(key, std::move(value));
        noteWritten(key);
    }
    if (!withLarge) return;
    for (auto& [key, size] : loaded.large) {
        if (dirty_.contains(key)) continue;
        values_.remove(key);
        noteWritten(key);
        onDisk_.insert_or_assign(std::move(key), size);
    }
}

void SqliteStore::noteWritten(std::string_view key) {
    if (order_.find(key) == order_.end()) order_.emplace(std::string(key), ++written_);
}

// Saved long texts leave memory: the file holds them, and a read fetches one.
void SqliteStore::releaseLargeTexts() {
    std::vector<std::string> large;
    values_.forEach([&](const std::string& key, const MemoryStore::Value& v) {
        const std::string* text = std::get_if<std::string>(&v);
        if (text && text->size() > IN_MEMORY_TEXT_BYTES && !dirty_.contains(key)) large.push_back(key);
    });
    for (const std::string& key : large) {
        const std::size_t size = std::get<std::string>(*values_.find(key)).size();
        values_.remove(key);
        onDisk_.insert_or_assign(key, size);
    }
}

bool SqliteStore::saveDirty() {
    writtenSinceFailure_ = false;
    if (!db_ && !connect(/*atStartup=*/false)) return false;
    if (dirty_.empty()) {
        noteSuccess();
        return true;
    }
    Db& db = *db_;
    sqlite3* raw = db.conn.get();
    int rc = db.begin.run();
    if (rc == SQLITE_DONE) {
        for (const std::string& key : dirty_) {
            const MemoryStore::Value* value = values_.find(key);
            if (!value) {
                if (onDisk_.contains(key)) continue;
                db.remove.bindText(1, key);
                rc = db.remove.run();
                if (rc != SQLITE_DONE) break;
                continue;
            }
            db.upsert.bindText(1, key);
            if (const int32_t* i = std::get_if<int32_t>(value)) {
                db.upsert.bindInt64(2, *i);
            } else {
                db.upsert.bindText(2, std::get<std::string>(*value));
            }
            rc = db.upsert.run();
            if (rc != SQLITE_DONE) break;
        }
        if (rc == SQLITE_DONE) rc = db.commit.run();
    }
    if (rc == SQLITE_DONE) {
        dirty_.clear();
        ++commitCount_;
        noteSuccess();
        releaseLargeTexts();
        return true;
    }
    std::string why = sqlite3_errmsg(raw);
    if (!sqlite3_get_autocommit(raw)) db.rollback.run();
    noteFailure("Cannot save preferences to '" + path_ + "': " + why +
                "; keeping them in memory and trying again after the next change");
    // Start over on the next write: a fresh connection also recovers from a
    // file that was read-only or replaced.
    db_.reset();
    return false;
}

void SqliteStore::noteFailure(const std::string& what) {
    if (!failing_) Log::error(what);
    failing_ = true;
}

void SqliteStore::noteSuccess() {
    if (failing_) Log::info("preferences are being saved to '" + path_ + "' again");
    failing_ = false;
}

void SqliteStore::write(std::string_view key, MemoryStore::Value value) {
    try {
        if (auto it = onDisk_.find(key); it != onDisk_.end()) onDisk_.erase(it);
        values_.set(key, std::move(value));
        noteWritten(key);
        dirty_.emplace(key);
        writtenSinceFailure_ = true;
    } catch (...) {
        failing_ = true; // out of memory: the value may be lost, but nothing escapes
    }
}

bool SqliteStore::commit() {
    // The worker's connection holds the file's write lock: this one would wait for it.
    if (aside_.started() && !finishAside()) return dirty_.empty();
    if (dirty_.empty()) return true;
    // After a failure, only a new write is worth another try: every frame would
    // otherwise reopen a file that is known to be out of reach.
    if (failing_ && !writtenSinceFailure_) return false;
    try {
        return saveDirty();
    } catch (...) {
        failing_ = true;
        return false;
    }
}

int32_t SqliteStore::getInt(std::string_view key) const { return values_.getInt(key); }

void SqliteStore::setInt(std::string_view key, int32_t value) { write(key, value); }

std::string SqliteStore::getString(std::string_view key) const {
    if (onDisk_.find(key) == onDisk_.end() || !db_) return values_.getString(key);
    try {
        Statement& one = db_->selectOne;
        sqlite::ResetGuard guard(one);
        one.bindText(1, key);
        return one.step() == SQLITE_ROW ? one.columnText(0) : std::string();
    } catch (...) {
        return {};
    }
}

void SqliteStore::setString(std::string_view key, std::string_view value) {
    try {
        write(key, std::string(value));
    } catch (...) {
    }
}

bool SqliteStore::hasKey(std::string_view key) const {
    return values_.hasKey(key) || onDisk_.find(key) != onDisk_.end();
}

void SqliteStore::remove(std::string_view key) {
    if (!hasKey(key)) return;
    try {
        values_.remove(key);
        if (auto it = onDisk_.find(key); it != onDisk_.end()) onDisk_.erase(it);
        if (auto it = order_.find(key); it != order_.end()) order_.erase(it);
        dirty_.emplace(key);
        writtenSinceFailure_ = true;
    } catch (...) {
        failing_ = true;
    }
}

std::vector<std::string> SqliteStore::keys() const {
    std::vector<std::pair<std::uint64_t, const std::string*>> byAge;
    for (const auto& [key, when] : order_)
        if (hasKey(key)) byAge.emplace_back(when, &key);
    std::sort(byAge.begin(), byAge.end());
    std::vector<std::string> out;
    for (const auto& [when, key] : byAge)
        out.push_back(*key);
    return out;
}

namespace {

// The worker's transaction, on a connection of its own: the key written, the others gone.
std::string writeOnOwnConnection(const std::string& path, const std::string& key, const std::string& value,
                                 const std::vector<std::string>& removed) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    sqlite::Connection conn(raw);
    if (rc != SQLITE_OK) return conn ? conn.errorMessage() : "cannot open the file";
    sqlite3_busy_timeout(raw, 5000);
    conn.exec("PRAGMA synchronous=FULL");
    {
        Statement begin(raw, "BEGIN IMMEDIATE"), commit(raw, "COMMIT"), upsert(raw, UPSERT), del(raw, DELETE);
        if (!begin.ok() || !commit.ok() || !upsert.ok() || !del.ok()) return conn.errorMessage();
        rc = begin.run();
        for (const std::string& r : removed) {
            if (rc != SQLITE_DONE) break;
            rc = del.bindText(1, r).run();
        }
        if (rc == SQLITE_DONE && !key.empty()) rc = upsert.bindText(1, key).bindText(2, value).run();
        if (rc == SQLITE_DONE) rc = commit.run();
    }
    if (rc != SQLITE_DONE) {
        std::string why = conn.errorMessage();
        if (!sqlite3_get_autocommit(raw)) conn.exec("ROLLBACK");
        return why.empty() ? "the write did not land" : why;
    }
    // Removed pictures leave free pages behind: past a few megabytes the file is
    // rewritten smaller (best effort: another connection reading just means later).
    std::int64_t freeBytes = 0;
    {
        Statement freePages(raw, "PRAGMA freelist_count"), pageSize(raw, "PRAGMA page_size");
        if (freePages.ok() && pageSize.ok() && freePages.step() == SQLITE_ROW &&
            pageSize.step() == SQLITE_ROW)
            freeBytes = freePages.columnInt64(0) * pageSize.columnInt64(0);
    }
    if (freeBytes > (8 << 20)) conn.exec("VACUUM");
    return {};
}

} // namespace

std::function<std::string()> SqliteStore::stringReader(std::string_view key) const {
    if (onDisk_.find(key) == onDisk_.end()) return KeyValueStore::stringReader(key);
    return [path = path_, k = std::string(key)]() -> std::string {
        sqlite3* raw = nullptr;
        const int rc =
            sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
        sqlite::Connection conn(raw);
        if (rc != SQLITE_OK) return {};
        sqlite3_busy_timeout(raw, 5000);
        Statement one(raw, SELECT_ONE);
        if (!one.ok()) return {};
        one.bindText(1, k);
        return one.step() == SQLITE_ROW ? one.columnText(0) : std::string();
    };
}

void SqliteStore::replaceAside(std::string_view key, std::string value,
                               const std::vector<std::string>& removed) {
    // One at a time, and only to a file this store can write: otherwise the usual way.
    if (aside_.started() || !db_ || failing_) {
        KeyValueStore::replaceAside(key, std::move(value), removed);
        return;
    }
    try {
        std::vector<std::string> gone;
        for (const std::string& r : removed) {
            if (!hasKey(r) || r == key) continue;
            values_.remove(r);
            onDisk_.erase(r);
            order_.erase(r);
            dirty_.erase(r);
            gone.push_back(r);
        }
        if (!key.empty()) {
            dirty_.erase(std::string(key));
            onDisk_.erase(std::string(key));
            values_.set(key, value); // read at once; let go of once it has landed
            noteWritten(key);
        }
        asideKey_ = std::string(key);
        aside_ = BackgroundTask<std::string>(
            [path = path_, k = asideKey_, v = std::move(value), gone = std::move(gone)] {
                return writeOnOwnConnection(path, k, v, gone);
            });
    } catch (...) {
        failing_ = true;
    }
}

// True once the worker's write has ended (landed or not); never waits.
bool SqliteStore::finishAside() {
    if (!aside_.ready()) return false;
    const std::optional<std::string> why = aside_.take();
    if (why && why->empty()) {
        ++commitCount_;
        releaseLargeTexts();
    } else {
        // Kept in memory for this run; the file keeps what it had.
        Log::warning("large preference not saved to '" + path_ + "': " + (why ? *why : "it failed") +
                     "; it is kept in memory only");
    }
    asideKey_.clear();
    return true;
}

} // namespace vl
