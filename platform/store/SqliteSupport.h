#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Pieces shared by everything that keeps its data in an SQLite file: owning
// handles, prepared statements, and opening a file with the "never lose the
// user's file, never crash" policy (a damaged file is moved aside, never
// deleted, and a fresh one is started in its place).
namespace vl::sqlite {

// One connection, closed on destruction.
class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* db) : db_(db) {}
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }
    // Runs SQL that takes no parameters and returns no rows.
    int exec(const char* sql);
    std::string errorMessage() const;

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement. Values are only ever bound, never spliced into SQL.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    int prepareResult() const { return prepareRc_; }

    Statement& bindInt64(int index, int64_t value);
    Statement& bindDouble(int index, double value);
    Statement& bindText(int index, std::string_view value);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Steps once, then resets: for statements that return no rows.
    int run();
    // Ends the current execution (releasing its read lock) and clears bindings.
    void reset();

    int columnType(int index) const;
    int64_t columnInt64(int index) const;
    double columnDouble(int index) const;
    std::string columnText(int index) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepareRc_ = 0;
};

// Resets a statement when leaving a scope, so a query never holds its read
// transaction open after an early return.
class ResetGuard {
public:
    explicit ResetGuard(Statement& s) : s_(s) {}
    ~ResetGuard() { s_.reset(); }
    ResetGuard(const ResetGuard&) = delete;
    ResetGuard& operator=(const ResetGuard&) = delete;

private:
    Statement& s_;
};

// What a check of an open database found.
enum class Health {
    Ok,
    Damaged,     // not a database, corrupt, wrong schema: the file must be kept aside
    Unavailable, // cannot be opened or written right now (missing folder, locked, read-only)
};

struct Check {
    Health health = Health::Ok;
    std::string detail;
    bool ok() const { return health == Health::Ok; }
};

// Sorts an SQLite result code into damage (the content is bad) or
// unavailability (the content may be fine but cannot be reached).
Check classify(int rc, sqlite3* db, std::string_view doing);

// Whether the schema has a table, index or view of this name.
Check schemaHas(sqlite3* db, std::string_view name, bool& found);

// Runs on a freshly opened connection to create and check the owner's tables
// and read what the owner keeps in memory. Returns Damaged when the schema is
// wrong. It may run twice (again on the fresh file after a damaged one was
// kept aside), so it must start from a clean state each time. Must not throw.
using Setup = std::function<Check(sqlite3* db)>;

struct OpenResult {
    Connection connection;     // empty when the database is unavailable
    std::string keptAsidePath; // set when a damaged file was moved aside
    std::string damage;        // what was wrong with the file kept aside
    std::string error;         // why there is no connection
    // The file could not be opened for writing but could still be read: the
    // setup ran on a read-only snapshot, and `connection` is empty.
    bool readOnly = false;
    // What repairCompanions() fixed before opening, one phrase each.
    std::vector<std::string> repairs;
};

// Mends what an earlier run left beside a main file this process can write,
// before SQLite opens them. SQLite's rules decide what is safe: the -shm index
// holds nothing durable (it is rebuilt from the log on the first open), so a
// read-only one is removed; a -wal or -journal may hold committed transactions,
// so it is only removed when empty, and otherwise made writable again (its
// mode, or a byte-for-byte copy renamed into its place). A link at any of
// these names is removed; its target is left alone. Call it only while no
// connection to the file is open anywhere: the game holds its data folder's
// lock (DataFolder) for that. Returns a phrase for each change.
std::vector<std::string> repairCompanions(const std::string& path);

// Opens (creating if needed, 0600) the database at `path` with the settings
// every owner shares: extended result codes, a busy timeout (several
// connections may share one file), an integrity check, write-ahead logging
// and synchronous=FULL. Leftovers of earlier runs are mended first
// (repairCompanions). A damaged file is moved aside with keepAside() and a
// fresh database is opened in its place; a symbolic link at `path` counts as
// damaged (it is moved aside, its target never opened). A file that can be
// read but not written (read-only file or folder) is read once, unchanged,
// through a read-only snapshot (see OpenResult::readOnly). Never throws.
OpenResult openDatabase(const std::string& path, int busyTimeoutMs, const Setup& setup);

// Moves `path` (with its -wal, -shm and -journal companions, if any) to
// "<path>.damaged-YYYYmmdd-HHMMSS", adding "-1", "-2"... when that name is
// taken: never overwrites or deletes anything. Returns the new path, or an
// empty string with `error` set when the file could not be moved.
std::string keepAside(const std::string& path, std::chrono::system_clock::time_point now, std::string& error);

// Milliseconds since the Unix epoch.
int64_t unixMillisNow();

} // namespace vl::sqlite
