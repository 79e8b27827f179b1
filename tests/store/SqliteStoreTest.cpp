/*
 * Drives a key-value store kept in an SQLite file through damaged files, foreign rows, missing
 * folders, locks, read-only permissions, symbolic links, a full disk and background writes. Tests
 * typically prepare a file on disk, open a store on it, and then check the store's answers, the
 * captured log and the file's contents separately. RawDb and column() look at or change the file
 * through their own connections, so they see just what has been committed. Many checks depend on
 * scope: a store saves pending values when it is destroyed, so inner blocks end before the file is
 * reopened or read.
 */
#include "platform/store/SqliteStore.h"
#include "platform/store/SqliteSupport.h"
#include "tests/store/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vl {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Runs SQL on its own connection to a file, as another program would.
class RawDb {
public:
    // sqlite3_open creates the file if it is missing, so this also serves to make new databases. A
    // failure is recorded without stopping the test.
    explicit RawDb(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK); }
    // Closing also rolls back a transaction left open on this connection, so a lock taken by a
    // test cannot outlive the object.
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    void exec(const char* sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        // SQLite allocates the message, so it must be released with sqlite3_free, which accepts
        // the null left by a successful call.
        sqlite3_free(error);
    }

private:
    sqlite3* db_ = nullptr;
};

// The fixed seed gives the same bytes on each run, so a failure with this input can be repeated.
std::string randomBytes(std::size_t n) {
    std::mt19937 rng(1234);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xff);
    return bytes;
}

// The bytes of a healthy preferences file holding key0..key299, spread over many pages.
std::string realDatabaseBytes(const test::TempDir& dir) {
    const std::string path = dir.file("source.db");
    {
        // The block ends the store before the file is read; until then, values could still be in
        // memory or in a separate log instead of the main file.
        SqliteStore store(path);
        for (int i = 0; i < 300; ++i) {
            // 300 values of 200 bytes make at least 60,000 bytes, or more than 14 pages of 4096,
            // so cutting the file in half or overwriting page 3 hits real content.
            store.setString("key" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
        }
    }
    std::string bytes = test::readFile(path);
    fs::remove(path);
    return bytes;
}

// Builds a valid SQLite file with a schema of the caller's choice. The connection closes before
// the bytes are read, and the source file is removed so that only the returned copy remains.
std::string databaseBytesFromSql(const test::TempDir& dir, const char* sql) {
    const std::string path = dir.file("source.db");
    {
        RawDb db(path);
        db.exec(sql);
    }
    std::string bytes = test::readFile(path);
    fs::remove(path);
    return bytes;
}

// One way a file can be unusable. The bytes come from a function because some kinds need a scratch
// folder, which exists only once the test is running.
struct Damage {
    std::string name;
    std::function<std::string(const test::TempDir&)> bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of a raw dump of the object.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// The list is a function-local static, so it is built on first use, even when the suite is
// instantiated during static initialization.
const std::vector<Damage>& damages() {
    static const std::vector<Damage> all = {
        {"RandomBytes", [](const test::TempDir&) { return randomBytes(8192); }},
        {"ShortText", [](const test::TempDir&) { return std::string("not a database\n"); }},
        {"TruncatedDatabase",
         [](const test::TempDir& dir) {
             std::string bytes = realDatabaseBytes(dir);
             // The first half keeps the header, so the file still begins like a database but ends
             // before its pages do.
             return bytes.substr(0, bytes.size() / 2);
         }},
        {"ScrambledPage",
         [](const test::TempDir& dir) {
             // SQLite numbers pages from 1, so page 3 covers bytes 8192 to 12287. The header on
             // page 1 stays intact, which means a check of the file's first bytes alone would not
             // notice this damage.
             std::string bytes = realDatabaseBytes(dir);
             // Page 3 (of 4096 bytes): somewhere inside the table's b-tree.
             for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i)
                 bytes[i] = static_cast<char>(0x5a);
             return bytes;
         }},
        {"WrongColumns",
         [](const test::TempDir& dir) {
             // A sound SQLite file with the right table name but other column names: the schema
             // has to match too, not just the file format.
             return databaseBytesFromSql(
                 dir, "CREATE TABLE prefs (name TEXT, data TEXT); INSERT INTO prefs VALUES ('a', 'b');");
         }},
        {"KeyNotUnique",
         [](const test::TempDir& dir) {
             // The column names fit, but without a unique constraint nothing stops two rows from
             // sharing a key, so this also counts as damage.
             return databaseBytesFromSql(dir, "CREATE TABLE prefs (key TEXT, value);"
                                              "INSERT INTO prefs VALUES ('key0', 1);");
         }},
    };
    return all;
}

// Locals of the test body are destroyed before these members, so a store still closes while its
// folder exists and its messages are captured.
class SqliteStoreDamage : public ::testing::TestWithParam<Damage> {
protected:
    test::TempDir dir_;
    test::LogCapture log_;
};

TEST_P(SqliteStoreDamage, FileIsKeptAsideAndStoreStartsEmpty) {
    const std::string path = dir_.file("prefs.db");
    // Some kinds open a store of their own in the same folder to produce the bytes, so this comes
    // before the log is cleared below.
    const std::string original = GetParam().bytes(dir_);
    ASSERT_FALSE(original.empty());
    test::writeFile(path, original);
    log_.clear();

    {
        SqliteStore store(path);
        const std::string aside = store.keptAsidePath();
        ASSERT_FALSE(aside.empty());
        EXPECT_NE(aside, path);
        EXPECT_THAT(aside, HasSubstr("prefs.db.damaged-"));
        // Compared inside EXPECT_TRUE so that a mismatch does not print kilobytes of binary data.
        EXPECT_TRUE(test::readFile(aside) == original) << "the kept file holds the original bytes";

        // entries() includes every level, so a size of one also rules out extra informational
        // lines while opening.
        auto logged = log_.entries();
        ASSERT_THAT(logged, SizeIs(1));
        EXPECT_EQ(logged[0].level, LogLevel::Warning);
        EXPECT_THAT(logged[0].text, HasSubstr(aside));

        EXPECT_FALSE(store.hasKey("key0"));
        store.setInt("fresh", 5);
        EXPECT_TRUE(store.isPersisting());
    }

    // No commit was called for "fresh"; finding it here shows that closing the store saved it.
    SqliteStore reopened(path);
    EXPECT_EQ(reopened.getInt("fresh"), 5);
    EXPECT_TRUE(reopened.keptAsidePath().empty());
    // The log was not cleared since the first opening, so the single entry is still that warning
    // and reopening added nothing.
    EXPECT_THAT(log_.entries(), SizeIs(1)) << "the fresh file is healthy";
}

// The generator's result becomes part of the test name, so the names must be unique and use only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, SqliteStoreDamage, ::testing::ValuesIn(damages()),
                         [](const auto& info) { return info.param.name; });

class SqliteStoreTest : public ::testing::Test {
protected:
    std::string path() const { return dir_.file("prefs.db"); }

    test::TempDir dir_;
    test::LogCapture log_;
};

TEST_F(SqliteStoreTest, ReportsItsPath) {
    SqliteStore store(path());
    EXPECT_EQ(store.path(), path());
}

TEST_F(SqliteStoreTest, DamagedFilesNeverReplaceEarlierDamagedCopies) {
    std::vector<std::string> asides;
    for (const char* content : {"first damaged file", "second damaged file"}) {
        // From the second round on, this overwrites the fresh database the previous store left at
        // the same path, which that store closed at the end of its round.
        test::writeFile(path(), content);
        SqliteStore store(path());
        asides.push_back(store.keptAsidePath());
    }
    ASSERT_THAT(asides, SizeIs(2));
    EXPECT_NE(asides[0], asides[1]);
    EXPECT_EQ(test::readFile(asides[0]), "first damaged file");
    EXPECT_EQ(test::readFile(asides[1]), "second damaged file");
}

TEST_F(SqliteStoreTest, KeepAsideWithinOneSecondPicksANewNameAndMovesCompanions) {
    // Both calls get this same instant, so a name built from the time alone would collide and the
    // second call has to find another.
    const auto now = std::chrono::system_clock::now();
    std::string error;

    test::writeFile(path(), "one");
    // The log must travel with its database under the matching new name; left behind, it would sit
    // beside whatever file is created at the path next.
    test::writeFile(path() + "-wal", "one's log");
    const std::string first = sqlite::keepAside(path(), now, error);
    test::writeFile(path(), "two");
    const std::string second = sqlite::keepAside(path(), now, error);

    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty()) << error;
    EXPECT_NE(first, second);
    EXPECT_EQ(test::readFile(first), "one");
    EXPECT_EQ(test::readFile(first + "-wal"), "one's log");
    EXPECT_EQ(test::readFile(second), "two");
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_FALSE(fs::exists(path() + "-wal"));
}

TEST_F(SqliteStoreTest, MissingFolderKeepsValuesInMemoryUntilItAppears) {
    const fs::path folder = dir_.path() / "later";
    const std::string file = (folder / "prefs.db").string();
    {
        SqliteStore store(file);
        // Opening does not throw when the folder is missing; the store works from memory and
        // reports the failure once.
        EXPECT_FALSE(store.isPersisting());
        EXPECT_THAT(log_.atLeast(LogLevel::Error), SizeIs(1));

        store.setInt("a", 1);
        store.setString("b", "two");
        EXPECT_FALSE(store.commit());
        EXPECT_EQ(store.getInt("a"), 1);
        EXPECT_EQ(store.getString("b"), "two");
        // The failed commit came after the error logged on opening, yet the count is still one,
        // because both belong to the same run of failures.
        EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(1)) << "one error per run of failures";

        fs::create_directory(folder);
        // Nothing tells the store that the folder now exists. The next commit has to try the file
        // again, and it carries "a" and "b" along with "c".
        store.setInt("c", 3);
        EXPECT_TRUE(store.commit());
        EXPECT_TRUE(store.isPersisting());
    }
    SqliteStore reopened(file);
    EXPECT_EQ(reopened.getInt("a"), 1) << "values written before the folder existed are saved too";
    EXPECT_EQ(reopened.getString("b"), "two");
    EXPECT_EQ(reopened.getInt("c"), 3);
    EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(1));
}

TEST_F(SqliteStoreTest, FailedWritesHoldInMemoryAndAreRetried) {
    {
        // A zero timeout makes a locked file fail at once instead of waiting for the other
        // connection.
        SqliteStore store(path(), SqliteStore::Options{.busyTimeoutMs = 0, .kinds = {}});
        store.setInt("before", 1);
        EXPECT_TRUE(store.commit());
        {
            RawDb other(path());
            // BEGIN IMMEDIATE takes the write lock without changing anything, so ROLLBACK later
            // releases it and leaves the data alone.
            other.exec("BEGIN IMMEDIATE"); // another program holds the write lock

            store.setInt("during", 2);
            store.setString("during2", "x");
            EXPECT_FALSE(store.commit());
            EXPECT_FALSE(store.isPersisting());
            EXPECT_EQ(store.getInt("before"), 1);
            EXPECT_EQ(store.getInt("during"), 2);
            EXPECT_EQ(store.getString("during2"), "x");
            auto errors = log_.atLeast(LogLevel::Warning);
            ASSERT_THAT(errors, SizeIs(1)) << "one error per run of failures";
            EXPECT_EQ(errors[0].level, LogLevel::Error);

            other.exec("ROLLBACK");
        }
        // This commit also saves "during" and "during2", which were held since the failed one, and
        // its success ends the run of failures.
        store.setInt("after", 3);
        EXPECT_TRUE(store.commit());
        EXPECT_TRUE(store.isPersisting());

        // A new run of failures is reported again.
        RawDb other(path());
        other.exec("BEGIN IMMEDIATE");
        store.setInt("late", 4);
        EXPECT_FALSE(store.commit());
        // Two in total: one from the first run and one from this one, since the log is not cleared
        // in between.
        EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(2));
        // "late" is still uncommitted here. Releasing the lock before the block ends lets the
        // store's last attempt on closing succeed.
        other.exec("ROLLBACK");
    }
    SqliteStore reopened(path());
    EXPECT_EQ(reopened.getInt("before"), 1);
    EXPECT_EQ(reopened.getInt("during"), 2);
    EXPECT_EQ(reopened.getString("during2"), "x");
    EXPECT_EQ(reopened.getInt("after"), 3);
    EXPECT_EQ(reopened.getInt("late"), 4) << "closing the store tries once more";
}

// folderToo also takes write permission from the folder, so that no companion file can be created
// beside the database either.
struct ReadOnlyCase {
    std::string name;
    bool folderToo;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class SqliteStoreReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {
protected:
    test::TempDir dir_;
    test::LogCapture log_;
};

TEST_P(SqliteStoreReadOnly, FileIsReadAndWritesHoldInMemory) {
    // Root bypasses permission bits, so the writes would succeed and the expectations below would
    // not hold.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    const std::string path = dir_.file("prefs.db");
    { SqliteStore(path).setInt("saved", 1); }
    const std::string original = test::readFile(path);
    fs::permissions(path, fs::perms::owner_read);
    // The execute bit keeps the folder searchable, so the file inside can still be opened; only
    // creating, renaming and deleting entries is denied.
    if (GetParam().folderToo) fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);

    SqliteStore store(path);
    EXPECT_EQ(store.getInt("saved"), 1);
    EXPECT_TRUE(store.keptAsidePath().empty()) << "a read-only file is not damaged";
    store.setInt("new", 2);
    store.setInt("newer", 3);
    EXPECT_EQ(store.getInt("new"), 2);
    EXPECT_EQ(store.getInt("newer"), 3);
    EXPECT_FALSE(store.isPersisting());
    EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(1));
    // Read while the store is still open with two unsaved values, which shows that the failed
    // writes did not alter the file.
    EXPECT_TRUE(test::readFile(path) == original);
}

INSTANTIATE_TEST_SUITE_P(Permissions, SqliteStoreReadOnly,
                         ::testing::Values(ReadOnlyCase{"File", false}, ReadOnlyCase{"FileAndFolder", true}),
                         [](const auto& info) { return info.param.name; });

// Runs a query on its own connection and returns the first column of each row.
std::vector<std::string> column(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    // Read-only mode fails on a missing file instead of creating an empty one, so looking at the
    // file cannot change what is being tested.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_exec(
        db, sql,
        [](void* rows, int, char** row, char**) {
            // SQLite passes a null pointer for an SQL NULL, which cannot be made into a
            // std::string, so it is recorded as the text "NULL".
            static_cast<std::vector<std::string>*>(rows)->push_back(row[0] ? row[0] : "NULL");
            // A nonzero result would make sqlite3_exec stop after this row.
            return 0;
        },
        &out, nullptr);
    sqlite3_close_v2(db);
    return out;
}

TEST_F(SqliteStoreTest, WritesWaitForTheCommitAndLandTogether) {
    SqliteStore store(path(), SqliteStore::Options{.busyTimeoutMs = 0, .kinds = {}});
    store.setInt("TotalKillCount", 4);
    store.setInt("LastKill", 4);
    store.setString("PlayerName", "Ada");
    EXPECT_EQ(store.getInt("LastKill"), 4) << "a read sees a write at once";
    EXPECT_THAT(column(path(), "SELECT key FROM prefs"), IsEmpty())
        << "nothing is in the file before the commit";

    {
        RawDb other(path());
        other.exec("BEGIN IMMEDIATE");
        EXPECT_FALSE(store.commit());
        other.exec("ROLLBACK");
    }
    EXPECT_THAT(column(path(), "SELECT key FROM prefs"), IsEmpty()) << "a failed commit leaves none of it";
    EXPECT_TRUE(store.hasUncommitted());

    // The retry takes one more write with it: the three held keys and this one land in a single
    // commit, giving the four rows below.
    store.setInt("BestKill", 4);
    EXPECT_TRUE(store.commit());
    EXPECT_FALSE(store.hasUncommitted());
    EXPECT_THAT(column(path(), "SELECT key FROM prefs ORDER BY key"),
                ::testing::ElementsAre("BestKill", "LastKill", "PlayerName", "TotalKillCount"));
}

struct ForeignValue {
    std::string name;
    std::string sql; // the row as another program left it
    // Besides being looked up, the key decides in the last part of the test whether a text or a
    // number is written back.
    std::string key;
    std::string logged; // part of the one warning
};

void PrintTo(const ForeignValue& v, std::ostream* os) { *os << v.name; }

class SqliteStoreForeignValue : public ::testing::TestWithParam<ForeignValue> {
protected:
    test::TempDir dir_;
    test::LogCapture log_;
};

// A value this game never writes is neither bent into range nor replaced
// without a word: it is said once, with its key, and read as absent.
TEST_P(SqliteStoreForeignValue, IsLoggedOnceWithItsKeyAndTreatedAsAbsent) {
    const ForeignValue& v = GetParam();
    const std::string path = dir_.file("prefs.db");
    const SqliteStore::Options kinds{
        .busyTimeoutMs = 250,
        .kinds = {{"BestKill", SqliteStore::Kind::Int}, {"PlayerName", SqliteStore::Kind::String}}};
    {
        // The temporary store creates the table and saves "LastKill" when it is destroyed at the
        // end of this statement, so the raw insert finds a table to go into.
        SqliteStore(path).setInt("LastKill", 2);
        RawDb raw(path);
        raw.exec(v.sql.c_str());
    }
    log_.clear();
    {
        SqliteStore store(path, kinds);
        EXPECT_FALSE(store.hasKey(v.key));
        EXPECT_EQ(store.getInt(v.key), 0);
        EXPECT_EQ(store.getString(v.key), "");
        EXPECT_EQ(store.getInt("LastKill"), 2) << "the other keys are read as usual";
        // Saving another key must neither touch the foreign row nor bring a second warning, which
        // the count below confirms.
        store.setInt("LastKill", 3);
        EXPECT_TRUE(store.commit());
        auto logged = log_.atLeast(LogLevel::Warning);
        ASSERT_THAT(logged, SizeIs(1));
        EXPECT_THAT(logged[0].text, HasSubstr("\"" + v.key + "\""));
        EXPECT_THAT(logged[0].text, HasSubstr(v.logged));
    }
    EXPECT_THAT(column(path, ("SELECT count(*) FROM prefs WHERE key = '" + v.key + "'").c_str()),
                ::testing::ElementsAre("1"))
        << "the row stays in the file until the game writes that key";
    // The game's next write of that key replaces it, with its own kind.
    const bool text = v.key == "PlayerName";
    {
        SqliteStore store(path, kinds);
        // There is no explicit commit; the value is saved when the block ends and is read back by
        // a new store.
        text ? store.setString(v.key, "Ada") : store.setInt(v.key, 5);
    }
    log_.clear();
    SqliteStore store(path, kinds);
    // The number is turned into text so that both kinds fit one comparison.
    EXPECT_EQ(text ? store.getString(v.key) : std::to_string(store.getInt(v.key)), text ? "Ada" : "5");
    EXPECT_THAT(log_.entries(), IsEmpty());
}

// -2147483649 is one below the smallest 32-bit integer, so it checks the exact edge of the range.
// 'Other' has no entry in the kinds map, so the blob is refused for its storage type alone, not
// for a mismatch with a declared kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SqliteStoreForeignValue,
    ::testing::Values(
        ForeignValue{"BeyondThirtyTwoBits", "INSERT INTO prefs VALUES ('BestKill', 99999999999999)",
                     "BestKill", "99999999999999, outside the 32-bit range"},
        ForeignValue{"BelowThirtyTwoBits", "INSERT INTO prefs VALUES ('BestKill', -2147483649)", "BestKill",
                     "outside the 32-bit range"},
        ForeignValue{"TextWhereANumberBelongs", "INSERT INTO prefs VALUES ('BestKill', '12')", "BestKill",
                     "not a whole number"},
        ForeignValue{"NumberWhereATextBelongs", "INSERT INTO prefs VALUES ('PlayerName', 7)", "PlayerName",
                     "not a text"},
        ForeignValue{"Real", "INSERT INTO prefs VALUES ('BestKill', 1.5)", "BestKill",
                     "neither a whole number nor a text"},
        ForeignValue{"Blob", "INSERT INTO prefs VALUES ('Other', x'00ff')", "Other", "binary data"}),
    [](const auto& info) { return info.param.name; });

// A link at the file's name is never opened: whatever it points to (another
// program's database, or nothing yet) is left as it is, the link is kept aside
// like a damaged file, and the store starts fresh on a file of its own.
TEST_F(SqliteStoreTest, ALinkAtTheFileIsKeptAsideAndItsTargetLeftAlone) {
    const std::string theirs = dir_.file("theirs.db");
    {
        RawDb other(theirs);
        other.exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine');");
    }
    // Taken after the connection above has closed, so the bytes are final and can be compared at
    // the end.
    const std::string theirBytes = test::readFile(theirs);
    const std::string nowhere = dir_.file("nowhere.db");
    for (const std::string& target : {theirs, nowhere}) {
        SCOPED_TRACE(target);
        // In the second round the path holds the database created in the first, and symlink fails
        // if the name exists. In the first round there is nothing to remove, which fs::remove
        // accepts.
        fs::remove(path());
        ASSERT_EQ(::symlink(target.c_str(), path().c_str()), 0);
        // Cleared per round so that each target has to produce its own single warning.
        log_.clear();
        {
            SqliteStore store(path());
            store.setInt("BestKill", 1);
            EXPECT_TRUE(store.commit());
            ASSERT_FALSE(store.keptAsidePath().empty());
            EXPECT_TRUE(fs::is_symlink(store.keptAsidePath())) << "the link itself is kept aside";
            auto logged = log_.atLeast(LogLevel::Warning);
            ASSERT_THAT(logged, SizeIs(1));
            EXPECT_THAT(logged[0].text, HasSubstr("symbolic link"));
        }
        EXPECT_FALSE(fs::is_symlink(path()));
        EXPECT_EQ(SqliteStore(path()).getInt("BestKill"), 1);
    }
    EXPECT_TRUE(test::readFile(theirs) == theirBytes) << "the other database is untouched";
    EXPECT_FALSE(fs::exists(nowhere)) << "a dangling link's target is not created";
}

TEST_F(SqliteStoreTest, IsCreatedPrivateAndRemovesALinkAtItsLog) {
    const std::string victim = dir_.file("victim.txt");
    test::writeFile(victim, "keep");
    // The link sits where SQLite would put its write-ahead log; following it would write log data
    // into the victim file.
    ASSERT_EQ(::symlink(victim.c_str(), (path() + "-wal").c_str()), 0);
    {
        SqliteStore store(path());
        store.setInt("BestScore", 9);
        EXPECT_TRUE(store.commit());
        // These checks run while the store is open, because SQLite normally deletes the log when
        // the last connection closes.
        struct stat st {};
        ASSERT_EQ(::stat(path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // lstat reports on the name itself, whereas stat would follow a surviving link and
        // describe the victim, a regular file too.
        ASSERT_EQ(::lstat((path() + "-wal").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "SQLite's own log, not the link";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(test::readFile(victim), "keep");
    EXPECT_EQ(SqliteStore(path()).getInt("BestScore"), 9);
    EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(1)) << "the removed link is said once";
}

// A real full disk (a small tmpfs): a commit that cannot be written leaves the
// file as it was, the values hold in memory, and once there is room again the
// next commit saves all of them together.
TEST_F(SqliteStoreTest, AFullDiskKeepsTheWritesInMemoryAndLandsThemWholeLater) {
    // Declared before the store, so the store is destroyed first and closes its file before the
    // disk is unmounted.
    test::SmallDisk disk(256 * 1024);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason();
    const std::string file = disk.file("prefs.db");
    SqliteStore store(file);
    store.setInt("BestKill", 1);
    // This has to succeed before the disk is filled: the file then holds one row with the value 1,
    // the state the failed commit must leave behind.
    ASSERT_TRUE(store.commit());
    const std::string filler = disk.fill();

    // 40 texts of 4000 bytes are 160,000 bytes, while the filler has already taken the free space.
    for (int i = 0; i < 40; ++i) // pages more than the disk has left
        store.setString("big" + std::to_string(i), std::string(4000, static_cast<char>('a' + i % 26)));
    store.setInt("BestKill", 2);
    EXPECT_FALSE(store.commit());
    EXPECT_EQ(store.getInt("BestKill"), 2);
    EXPECT_THAT(column(file, "SELECT value FROM prefs WHERE key = 'BestKill'"), ::testing::ElementsAre("1"));
    EXPECT_THAT(column(file, "SELECT count(*) FROM prefs"), ::testing::ElementsAre("1"))
        << "none of the batch";
    EXPECT_THAT(column(file, "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));

    // fill() has closed its descriptor, so unlinking the filler frees its space at once.
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    store.setInt("LastKill", 2);
    EXPECT_TRUE(store.commit());
    // 42 rows: the 40 long texts, "BestKill" and "LastKill".
    EXPECT_THAT(column(file, "SELECT count(*) FROM prefs"), ::testing::ElementsAre("42"));
    EXPECT_THAT(column(file, "SELECT value FROM prefs WHERE key = 'BestKill'"), ::testing::ElementsAre("2"));
}

} // namespace
} // namespace vl

namespace vl {
namespace {

// A long text (a cached picture) stays in the file once saved: read back from it, seen
// after a reopen, removable; and the order keys were first written in survives a reopen.
TEST_F(SqliteStoreTest, LongTextsStayInTheFileAndKeysKeepTheirOrder) {
    // Three times the limit, so the value is clearly over the size the store keeps in memory.
    const std::string big(3 * SqliteStore::IN_MEMORY_TEXT_BYTES, 'Q');
    {
        SqliteStore store(path());
        store.setInt("BestKill", 3);
        store.setString("b-icon-2", big);
        store.setString("a-icon-1", "small");
        ASSERT_TRUE(store.commit());
        EXPECT_EQ(store.getString("b-icon-2"), big) << "read from the file once saved";
        // The removal is visible at once, though the file still has the row until the next commit.
        store.remove("a-icon-1");
        EXPECT_FALSE(store.hasKey("a-icon-1"));
        ASSERT_TRUE(store.commit());
    }
    SqliteStore store(path());
    EXPECT_TRUE(store.hasKey("b-icon-2"));
    EXPECT_EQ(store.getString("b-icon-2"), big);
    EXPECT_EQ(store.getInt("b-icon-2"), 0) << "still a text";
    EXPECT_FALSE(store.hasKey("a-icon-1")) << "the removal was saved";
    store.setInt("Later", 1);
    // "Later" is listed before it is committed. Sorting by bytes would put it ahead of "b-icon-2",
    // since 'L' comes before 'b', so this result shows the order of first writing.
    EXPECT_THAT(store.keys(), ::testing::ElementsAre("BestKill", "b-icon-2", "Later"));
    EXPECT_THAT(log_.atLeast(LogLevel::Warning), IsEmpty());
}

// The worker's transaction: the new value and the removals land together, the frame's
// own commits wait for it instead of the file's lock, then save as usual.
TEST_F(SqliteStoreTest, AWriteAsideLandsWholeWhileCommitsWaitForIt) {
    const std::string big(2 * SqliteStore::IN_MEMORY_TEXT_BYTES, 'Z');
    SqliteStore store(path());
    store.setString("old-icon-1", "x");
    store.setString("older-icon-0", "y");
    ASSERT_TRUE(store.commit());
    // Writes the first key and removes the listed ones as one unit, while the calling thread goes
    // on using the store.
    store.replaceAside("new-icon-2", big, {"old-icon-1", "older-icon-0"});
    EXPECT_EQ(store.getString("new-icon-2"), big) << "a read sees it at once";
    EXPECT_FALSE(store.hasKey("old-icon-1"));
    store.setInt("BestKill", 7);
    // Waits at most about five seconds, 500 rounds of 10 ms, so a stuck write fails the test
    // instead of hanging it. The result of commit() is ignored here because it may have to wait
    // for the write aside.
    for (int i = 0; i < 500 && store.isWritingAside(); ++i) {
        store.commit();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(store.isWritingAside());
    // With the write aside finished, this makes sure "BestKill" is in the file, whether or not a
    // commit in the loop already saved it.
    ASSERT_TRUE(store.commit());
    EXPECT_THAT(column(path(), "SELECT key FROM prefs ORDER BY key"),
                ::testing::ElementsAre("BestKill", "new-icon-2"));
    // at(0) throws if the row is missing, which fails the test instead of reading past the end.
    // The text is plain ASCII, so SQLite's character count equals the byte size.
    EXPECT_EQ(column(path(), "SELECT length(value) FROM prefs WHERE key = 'new-icon-2'").at(0),
              std::to_string(big.size()));
    EXPECT_THAT(log_.atLeast(LogLevel::Warning), IsEmpty());
}

} // namespace
} // namespace vl
