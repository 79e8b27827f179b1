#include "platform/store/SqliteStore.h"
#include "platform/store/SqliteSupport.h"
#include "tests/store/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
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
    explicit RawDb(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK); }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    void exec(const char* sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }

private:
    sqlite3* db_ = nullptr;
};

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
        SqliteStore store(path);
        for (int i = 0; i < 300; ++i) {
            store.setString("key" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
        }
    }
    std::string bytes = test::readFile(path);
    fs::remove(path);
    return bytes;
}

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

struct Damage {
    std::string name;
    std::function<std::string(const test::TempDir&)> bytes;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const std::vector<Damage>& damages() {
    static const std::vector<Damage> all = {
        {"RandomBytes", [](const test::TempDir&) { return randomBytes(8192); }},
        {"ShortText", [](const test::TempDir&) { return std::string("not a database\n"); }},
        {"TruncatedDatabase",
         [](const test::TempDir& dir) {
             std::string bytes = realDatabaseBytes(dir);
             return bytes.substr(0, bytes.size() / 2);
         }},
        {"ScrambledPage",
         [](const test::TempDir& dir) {
             std::string bytes = realDatabaseBytes(dir);
             // Page 3 (of 4096 bytes): somewhere inside the table's b-tree.
             for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i)
                 bytes[i] = static_cast<char>(0x5a);
             return bytes;
         }},
        {"WrongColumns",
         [](const test::TempDir& dir) {
             return databaseBytesFromSql(
                 dir, "CREATE TABLE prefs (name TEXT, data TEXT); INSERT INTO prefs VALUES ('a', 'b');");
         }},
        {"KeyNotUnique",
         [](const test::TempDir& dir) {
             return databaseBytesFromSql(dir, "CREATE TABLE prefs (key TEXT, value);"
                                              "INSERT INTO prefs VALUES ('key0', 1);");
         }},
    };
    return all;
}

class SqliteStoreDamage : public ::testing::TestWithParam<Damage> {
protected:
    test::TempDir dir_;
    test::LogCapture log_;
};

TEST_P(SqliteStoreDamage, FileIsKeptAsideAndStoreStartsEmpty) {
    const std::string path = dir_.file("prefs.db");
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
        EXPECT_TRUE(test::readFile(aside) == original) << "the kept file holds the original bytes";

        auto logged = log_.entries();
        ASSERT_THAT(logged, SizeIs(1));
        EXPECT_EQ(logged[0].level, LogLevel::Warning);
        EXPECT_THAT(logged[0].text, HasSubstr(aside));

        EXPECT_FALSE(store.hasKey("key0"));
        store.setInt("fresh", 5);
        EXPECT_TRUE(store.isPersisting());
    }

    SqliteStore reopened(path);
    EXPECT_EQ(reopened.getInt("fresh"), 5);
    EXPECT_TRUE(reopened.keptAsidePath().empty());
    EXPECT_THAT(log_.entries(), SizeIs(1)) << "the fresh file is healthy";
}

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
    const auto now = std::chrono::system_clock::now();
    std::string error;

    test::writeFile(path(), "one");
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
        EXPECT_FALSE(store.isPersisting());
        EXPECT_THAT(log_.atLeast(LogLevel::Error), SizeIs(1));

        store.setInt("a", 1);
        store.setString("b", "two");
        EXPECT_EQ(store.getInt("a"), 1);
        EXPECT_EQ(store.getString("b"), "two");
        EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(1)) << "one error per run of failures";

        fs::create_directory(folder);
        store.setInt("c", 3);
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
        SqliteStore store(path(), SqliteStore::Options{.busyTimeoutMs = 0});
        store.setInt("before", 1);
        {
            RawDb other(path());
            other.exec("BEGIN IMMEDIATE"); // another program holds the write lock

            store.setInt("during", 2);
            store.setString("during2", "x");
            EXPECT_FALSE(store.isPersisting());
            EXPECT_EQ(store.getInt("before"), 1);
            EXPECT_EQ(store.getInt("during"), 2);
            EXPECT_EQ(store.getString("during2"), "x");
            auto errors = log_.atLeast(LogLevel::Warning);
            ASSERT_THAT(errors, SizeIs(1)) << "one error per run of failures";
            EXPECT_EQ(errors[0].level, LogLevel::Error);

            other.exec("ROLLBACK");
        }
        store.setInt("after", 3);
        EXPECT_TRUE(store.isPersisting());

        // A new run of failures is reported again.
        RawDb other(path());
        other.exec("BEGIN IMMEDIATE");
        store.setInt("late", 4);
        EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(2));
        other.exec("ROLLBACK");
    }
    SqliteStore reopened(path());
    EXPECT_EQ(reopened.getInt("before"), 1);
    EXPECT_EQ(reopened.getInt("during"), 2);
    EXPECT_EQ(reopened.getString("during2"), "x");
    EXPECT_EQ(reopened.getInt("after"), 3);
    EXPECT_FALSE(reopened.hasKey("late")) << "nothing saved it after its failure";
}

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
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    const std::string path = dir_.file("prefs.db");
    { SqliteStore(path).setInt("saved", 1); }
    const std::string original = test::readFile(path);
    fs::permissions(path, fs::perms::owner_read);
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
    EXPECT_TRUE(test::readFile(path) == original);
}

INSTANTIATE_TEST_SUITE_P(Permissions, SqliteStoreReadOnly,
                         ::testing::Values(ReadOnlyCase{"File", false}, ReadOnlyCase{"FileAndFolder", true}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vl
