#include "platform/store/SqliteStore.h"

#include "platform/engine/Log.h"
#include "platform/store/SqliteSupport.h"

#include <sqlite3.h>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace vl {

using sqlite::Check;
using sqlite::Health;
using sqlite::Statement;

struct SqliteStore::Db {
    sqlite::Connection conn; // declared first: closed after the statements are finalized
    Statement begin, commit, rollback, upsert;
};

namespace {

// No declared type on `value`: a value keeps the storage class it was written
// with (INTEGER or TEXT), and that class is the key's kind.
constexpr const char* kCreateTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";
constexpr const char* kSelectAll = "SELECT key, value FROM prefs";
// Also checks the schema when prepared: it needs `key` to be unique.
constexpr const char* kUpsert = "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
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
std::string shown(const sqlite::Statement& all) {
    if (all.columnType(1) == SQLITE_BLOB) return "binary data";
    std::string text = all.columnText(1);
    const bool cut = text.size() > 40;
    if (cut) text.resize(40);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return all.columnType(1) == SQLITE_TEXT ? "\"" + text + (cut ? "...\"" : "\"") : text;
}

struct Loaded {
    std::vector<std::pair<std::string, MemoryStore::Value>> rows;
    std::vector<std::pair<std::string, std::string>> rejected; // key, why
};

// Creates the table if needed and reads every row into `out`.
Check loadPrefs(sqlite3* db, const SqliteStore::Options& options, Loaded& out) {
    out = Loaded{};
    bool exists = false;
    if (Check c = sqlite::schemaHas(db, "prefs", exists); !c.ok()) return c;
    int rc = SQLITE_OK;
    if (!exists) {
        rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return sqlite::classify(rc, db, "creating the preferences table");
    }
    if (Statement probe(db, kUpsert); !probe.ok()) return schemaCheck(probe, db);
    Statement all(db, kSelectAll);
    if (!all.ok()) return schemaCheck(all, db);
    sqlite::ResetGuard guard(all);
    while ((rc = all.step()) == SQLITE_ROW) {
        std::string key = all.columnText(0);
        std::optional<MemoryStore::Value> value;
        std::string why;
        switch (all.columnType(1)) {
        case SQLITE_INTEGER: {
            const int64_t v = all.columnInt64(1);
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
                value = static_cast<int32_t>(v);
            } else {
                why = "is " + std::to_string(v) + ", outside the 32-bit range";
            }
            break;
        }
        case SQLITE_TEXT:
            value = all.columnText(1);
            break;
        default: // REAL, BLOB: kinds this store never writes
            why = "is " + shown(all) + ", neither a whole number nor a text";
            break;
        }
        if (value) {
            auto expected = options.kinds.find(key);
            const bool isInt = std::holds_alternative<int32_t>(*value);
            if (expected != options.kinds.end() && isInt != (expected->second == SqliteStore::Kind::Int)) {
                why = "is " + shown(all) + ", not " + kindName(expected->second);
                value.reset();
            }
        }
        if (value) {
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
        if (!dirty_.empty()) saveDirty(); // the last try, failing or not
    } catch (...) {
    }
}

bool SqliteStore::connect(bool atStartup) {
    Loaded loaded;
    sqlite::OpenResult opened = sqlite::openDatabase(
        path_, options_.busyTimeoutMs, [&](sqlite3* db) { return loadPrefs(db, options_, loaded); });
    std::vector<std::pair<std::string, MemoryStore::Value>>& rows = loaded.rows;

    if (!opened.repairs.empty()) {
        std::string what;
        for (const std::string& r : opened.repairs)
            what += (what.empty() ? "" : "; ") + r;
        Log::warning("Preferences file '" + path_ + "': mended what an earlier run left beside it (" + what +
                     ")");
    }
    reportRejected(loaded.rejected);

    if (!opened.keptAsidePath.empty()) {
        keptAside_ = opened.keptAsidePath;
        Log::warning("Preferences file '" + path_ + "' was damaged (" + opened.damage +
                     "); kept it aside as '" + opened.keptAsidePath + "' and started with empty preferences");
        // Whatever is in memory is all there is now: the fresh file needs all of it.
        values_.forEach([this](const std::string& key, const MemoryStore::Value&) { dirty_.insert(key); });
    }
    if (!opened.connection) {
        if (opened.readOnly) mergeLoaded(rows);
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
    db->upsert = Statement(raw, kUpsert);
    if (!db->begin.ok() || !db->commit.ok() || !db->rollback.ok() || !db->upsert.ok()) {
        noteFailure("Cannot prepare preferences file '" + path_ + "': " + db->conn.errorMessage());
        return false;
    }
    mergeLoaded(rows);
    db_ = std::move(db);
    return true;
}

void SqliteStore::reportRejected(const std::vector<std::pair<std::string, std::string>>& rejected) {
    for (const auto& [key, why] : rejected) {
        // A value of ours never looks like this: it is left in the file, unread, until
        // the game writes that key again, and is said once.
        if (dirty_.contains(key) || !rejectedLogged_.insert(key).second) continue;
        Log::warning("Preferences file '" + path_ + "': the value stored under \"" + key + "\" " + why +
                     "; it is treated as absent");
    }
}

void SqliteStore::mergeLoaded(std::vector<std::pair<std::string, MemoryStore::Value>>& rows) {
    // Values written while the file was out of reach win over what it holds.
    for (auto& [key, value] : rows) {
        if (!dirty_.contains(key)) values_.set(key, std::move(value));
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
            if (!value) continue;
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
    if (failing_) Log::info("Preferences are being saved to '" + path_ + "' again");
    failing_ = false;
}

void SqliteStore::write(std::string_view key, MemoryStore::Value value) {
    try {
        values_.set(key, std::move(value));
        dirty_.emplace(key);
        writtenSinceFailure_ = true;
    } catch (...) {
        failing_ = true; // out of memory: the value may be lost, but nothing escapes
    }
}

bool SqliteStore::commit() {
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

std::string SqliteStore::getString(std::string_view key) const { return values_.getString(key); }

void SqliteStore::setString(std::string_view key, std::string_view value) {
    try {
        write(key, std::string(value));
    } catch (...) {
    }
}

bool SqliteStore::hasKey(std::string_view key) const { return values_.hasKey(key); }

} // namespace vl
