#include "platform/store/SqliteSupport.h"

#include "platform/engine/PrivateFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

namespace vl::sqlite {

Connection::~Connection() {
    if (db_) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (db_) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

int Connection::exec(const char* sql) {
    if (!db_) return SQLITE_MISUSE;
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

std::string Connection::errorMessage() const {
    return db_ ? std::string(sqlite3_errmsg(db_)) : std::string("no database connection");
}

Statement::Statement(sqlite3* db, std::string_view sql) {
    if (!db) {
        prepareRc_ = SQLITE_MISUSE;
        return;
    }
    prepareRc_ = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt_, nullptr);
    if (prepareRc_ != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    } else if (!stmt_) {
        prepareRc_ = SQLITE_MISUSE; // empty SQL
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), prepareRc_(other.prepareRc_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        prepareRc_ = other.prepareRc_;
    }
    return *this;
}

Statement& Statement::bindInt64(int index, int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bindDouble(int index, double value) {
    if (stmt_) sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Statement& Statement::bindText(int index, std::string_view value) {
    // An empty view may carry a null pointer, which SQLite would store as NULL.
    if (stmt_) {
        sqlite3_bind_text(stmt_, index, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    return *this;
}

int Statement::step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

int Statement::run() {
    int rc = step();
    reset();
    return rc;
}

void Statement::reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnType(int index) const { return stmt_ ? sqlite3_column_type(stmt_, index) : SQLITE_NULL; }

int64_t Statement::columnInt64(int index) const { return stmt_ ? sqlite3_column_int64(stmt_, index) : 0; }

double Statement::columnDouble(int index) const { return stmt_ ? sqlite3_column_double(stmt_, index) : 0.0; }

std::string Statement::columnText(int index) const {
    if (!stmt_) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    int bytes = sqlite3_column_bytes(stmt_, index);
    return text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string();
}

Check classify(int rc, sqlite3* db, std::string_view doing) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return {};
    std::string detail(doing);
    detail += ": ";
    detail += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return {Health::Damaged, std::move(detail)};
    default:
        break;
    }
    // A file shorter than its own header says it is has been cut off.
    if (rc == SQLITE_IOERR_SHORT_READ) return {Health::Damaged, std::move(detail)};
    return {Health::Unavailable, std::move(detail)};
}

Check schemaHas(sqlite3* db, std::string_view name, bool& found) {
    found = false;
    Statement q(db, "SELECT 1 FROM sqlite_master WHERE name = ?1");
    if (!q.ok()) return classify(q.prepareResult(), db, "reading the schema");
    ResetGuard guard(q);
    q.bindText(1, name);
    int rc = q.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return classify(rc, db, "reading the schema");
    found = rc == SQLITE_ROW;
    return {};
}

namespace {

Check integrityCheck(sqlite3* db) {
    Statement check(db, "PRAGMA integrity_check(1)");
    if (!check.ok()) return classify(check.prepareResult(), db, "reading the file");
    ResetGuard guard(check);
    int rc = check.step();
    if (rc != SQLITE_ROW) return classify(rc, db, "checking the file");
    std::string verdict = check.columnText(0);
    for (char& c : verdict) {
        if (c == '\n') c = ' '; // one log line
    }
    if (verdict != "ok") return {Health::Damaged, "integrity check failed: " + verdict};
    return {};
}

// The file is never reached through a link: whatever a link at this name
// points to (another program's database, a file of the player's) is not ours
// to write. The caller keeps the link aside like a damaged file.
const char* const LINK_REFUSED = "it is a symbolic link, which the game never follows";

Check tryOpen(const std::string& path, int busyTimeoutMs, const Setup& setup, Connection& out) {
    if (files::isSymlink(path)) return {Health::Damaged, LINK_REFUSED};
    // SQLite would create the file 0644; the player's records are theirs alone. The
    // journal files SQLite makes later copy this mode. O_EXCL: never through a link.
    if (int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0) {
        ::close(fd);
    } else if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                                 st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        ::chmod(path.c_str(), st.st_mode & 0700); // a file an older build made 0644
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    Connection conn(raw); // SQLite hands back a handle to close even when opening fails
    if (rc != SQLITE_OK && raw && sqlite3_extended_errcode(raw) == SQLITE_CANTOPEN_SYMLINK) {
        return {Health::Damaged, LINK_REFUSED};
    }
    if (rc != SQLITE_OK) return classify(rc, raw, "opening the file");
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busyTimeoutMs);

    // Reads every page: a file that is not a database, or is cut off or
    // scrambled, shows up here before anything else touches it. Once a run: the
    // second owner of a file (the game service beside the store) opens it just after.
    static std::set<std::string> checked;
    if (!checked.contains(path)) {
        if (Check c = integrityCheck(raw); !c.ok()) return c;
        checked.insert(path);
    }

    // Each commit is on disk when it returns, even through a power cut.
    rc = conn.exec("PRAGMA synchronous=FULL");
    if (rc != SQLITE_OK) return classify(rc, raw, "setting durability");

    // The owner's schema is checked before anything here writes to the file,
    // so a file kept aside for a wrong schema is kept byte for byte.
    if (setup) {
        if (Check c = setup(raw); !c.ok()) return c;
    }

    if (!sqlite3_db_readonly(raw, "main")) {
        // WAL: a commit costs one sync of the log instead of syncing a rollback
        // journal and the database, and two connections to the file (store and
        // game service) never block each other's reads.
        Statement wal(raw, "PRAGMA journal_mode=WAL");
        if (!wal.ok()) return classify(wal.prepareResult(), raw, "setting the journal mode");
        rc = wal.run();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            return classify(rc, raw, "setting the journal mode");
        }
    }
    out = std::move(conn);
    return {};
}

// A file: URI for `path`, so that it can carry open parameters.
std::string fileUri(const std::string& path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20) {
            uri += '%';
            uri += HEX[c >> 4];
            uri += HEX[c & 0xf];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

// Reads a file that cannot be opened for writing. "immutable" lets SQLite read
// a WAL-mode file without creating its -shm companion, which a read-only
// folder does not allow; nothing is written.
// A write-ahead log that may hold committed transactions the main file lacks.
bool hasLog(const std::string& path) {
    struct stat st {};
    return ::lstat((path + "-wal").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

Check tryReadOnly(const std::string& path, const Setup& setup) {
    sqlite3* raw = nullptr;
    // With a log beside it the file must be read through the log (which needs the
    // -shm index, created if missing: the next writable open repairs it).
    const std::string uri = hasLog(path) ? fileUri(path) : fileUri(path) + "?immutable=1";
    int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    Connection conn(raw);
    if (rc != SQLITE_OK) return classify(rc, raw, "opening the file to read");
    sqlite3_extended_result_codes(raw, 1);
    if (Check c = integrityCheck(raw); !c.ok()) return c;
    return setup ? setup(raw) : Check{};
}

bool anyExists(const std::string& base) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (std::filesystem::exists(std::filesystem::symlink_status(base + suffix, ec))) return true;
        if (ec && ec != std::errc::no_such_file_or_directory) return true; // unsure: treat as taken
    }
    return false;
}

std::string timestamp(std::chrono::system_clock::time_point now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &t);
#else
    localtime_r(&t, &parts);
#endif
    std::array<char, 32> text{};
    std::size_t n = std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &parts);
    return std::string(text.data(), n);
}

// Moves one file to a name known to be free, without replacing anything that
// appears there in the meantime: a hard link fails rather than overwrite.
bool moveNoReplace(const std::string& from, const std::string& to, std::error_code& ec) {
    namespace fs = std::filesystem;
    fs::create_hard_link(from, to, ec);
    if (!ec) {
        fs::remove(from, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(to, ignored); // only the extra name: the original is untouched
            return false;
        }
        return true;
    }
    if (ec == std::errc::file_exists) return false;
    // No hard links here (some file systems): rename, having checked the name is free.
    ec.clear();
    if (fs::exists(fs::symlink_status(to, ec))) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    ec.clear();
    fs::rename(from, to, ec);
    return !ec;
}

} // namespace

std::string keepAside(const std::string& path, std::chrono::system_clock::time_point now,
                      std::string& error) {
    namespace fs = std::filesystem;
    try {
        const std::string base = path + ".damaged-" + timestamp(now);
        for (int attempt = 0; attempt < 10000; ++attempt) {
            std::string target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
            if (anyExists(target)) continue;
            std::error_code ec;
            if (!moveNoReplace(path, target, ec)) {
                if (ec == std::errc::file_exists) continue; // taken meanwhile: next name
                error = "cannot move '" + path + "' to '" + target + "': " + ec.message();
                return {};
            }
            // The companions follow so that the kept file opens as it was.
            for (const char* suffix : {"-wal", "-journal", "-shm"}) {
                std::error_code exists;
                if (!fs::exists(fs::symlink_status(path + suffix, exists))) continue;
                std::error_code moved;
                moveNoReplace(path + suffix, target + suffix, moved);
            }
            return target;
        }
        error = "no free name to move '" + path + "' to";
    } catch (const std::exception& e) {
        error = e.what();
    }
    return {};
}

namespace {

bool writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

bool readWritable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// A regular file that exists but that this process may not write.
bool readOnlyFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !writable(path);
}

// Puts a writable copy of a read-only file in its place, byte for byte.
bool rewriteWritable(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read it";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read it";
        return false;
    }
    return files::replaceFile(path, bytes.data(), bytes.size(), error);
}

} // namespace

std::vector<std::string> repairCompanions(const std::string& path) {
    std::vector<std::string> done;
    struct stat db {};
    // Only beside a main file this process can write: a read-only store is left as
    // it is, and is read without writing anything (tryReadOnly).
    const bool mainWritable = ::lstat(path.c_str(), &db) == 0 && S_ISREG(db.st_mode) && writable(path);
    bool logRewritten = false;
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        const std::string companion = path + suffix;
        const std::string name = std::filesystem::path(companion).filename().string();
        struct stat st {};
        if (::lstat(companion.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            // Never something SQLite made, and SQLite would write through it; removing
            // the link leaves its target alone.
            if (::unlink(companion.c_str()) == 0) done.push_back("removed the link " + name);
            continue;
        }
        if (!mainWritable || !S_ISREG(st.st_mode)) continue; // a folder or device: opening reports it
        const bool isIndex = std::string_view(suffix) == "-shm";
        if (readWritable(companion) && !(isIndex && logRewritten)) continue;
        if (isIndex) {
            // The -shm index holds nothing durable: SQLite rebuilds it from the log when
            // the first connection opens the file, and none is open while the folder is ours.
            if (::unlink(companion.c_str()) == 0) done.push_back("removed the read-only index " + name);
            continue;
        }
        if (st.st_size == 0) {
            if (::unlink(companion.c_str()) == 0) done.push_back("removed the empty read-only " + name);
            continue;
        }
        // A log or journal with content may hold committed transactions: it is never
        // deleted, only made writable again (its own mode, or a copy in its place).
        if (::chmod(companion.c_str(), db.st_mode & 0666) == 0) {
            done.push_back("made " + name + " writable again");
            logRewritten = true;
            continue;
        }
        std::string error;
        if (rewriteWritable(companion, error)) {
            done.push_back("replaced the read-only " + name + " by a writable copy");
            logRewritten = true;
        } else {
            done.push_back("could not make " + name + " writable (" + error + ")");
        }
    }
    return done;
}

OpenResult openDatabase(const std::string& path, int busyTimeoutMs, const Setup& setup) {
    OpenResult result;
    try {
        result.repairs = repairCompanions(path);
        if (readOnlyFile(path)) {
            // Opening it for writing would have SQLite make its -wal and -shm with the
            // file's read-only mode, and those would outlive a later fix of the mode.
            Check read = tryReadOnly(path, setup);
            result.readOnly = read.ok();
            result.error = read.ok() ? "the file is read-only" : "the file is read-only and " + read.detail;
            return result;
        }
        Check first = tryOpen(path, busyTimeoutMs, setup, result.connection);
        if (first.ok()) return result;
        if (first.health == Health::Unavailable) {
            result.error = std::move(first.detail);
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec)) {
                result.readOnly = tryReadOnly(path, setup).ok();
            }
            return result;
        }
        result.damage = std::move(first.detail);
        std::string moveError;
        result.keptAsidePath = keepAside(path, std::chrono::system_clock::now(), moveError);
        if (result.keptAsidePath.empty()) {
            result.error = "the damaged file could not be moved aside (" + moveError + ")";
            return result;
        }
        Check second = tryOpen(path, busyTimeoutMs, setup, result.connection);
        if (!second.ok()) result.error = std::move(second.detail);
    } catch (const std::exception& e) {
        result.connection = Connection();
        result.error = e.what();
    }
    return result;
}

int64_t unixMillisNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace vl::sqlite
