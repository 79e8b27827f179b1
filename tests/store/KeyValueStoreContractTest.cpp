// One table of cases, run against every store: the in-memory twin, the SQLite
// store, and the SQLite store after closing and reopening its file.

#include "platform/store/MemoryStore.h"
#include "platform/store/SqliteStore.h"
#include "tests/store/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace vl {
namespace {

using namespace std::string_literals;
using Value = MemoryStore::Value;

// Applied in the order listed, so a later write to a key replaces an earlier one, even one of the
// other type.
struct Write {
    std::string key;
    Value value;
};

// What the store must answer for the key. A key is read with both getters, and the one of the
// wrong type gives 0 or an empty string; present is what tells a stored 0 from a missing key.
struct Read {
    std::string key;
    bool present;
    int32_t asInt;
    std::string asString;
};

struct ContractCase {
    std::string name;
    std::vector<Write> writes;
    std::vector<Read> reads;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of ContractCase; a
// failing case is then shown by its name.
void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }

constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
constexpr int32_t MAX = std::numeric_limits<int32_t>::max();

const std::vector<ContractCase>& contractCases() {
    // The s suffix matters for "a\0b"s: a plain literal turned into a string would end at the zero
    // byte and leave just "a".
    static const std::vector<ContractCase> cases = {
        {"AbsentKeysReadAsDefaults", {}, {{"missing", false, 0, ""}, {"", false, 0, ""}}},
        {"IntsKeepTheFullRange",
         {{"zero", 0}, {"min", MIN}, {"max", MAX}, {"minusOne", -1}},
         {{"zero", true, 0, ""}, {"min", true, MIN, ""}, {"max", true, MAX, ""}, {"minusOne", true, -1, ""}}},
        {"StringsKeepTheirBytes",
         {{"empty", ""s},
          {"unicode", "Ünïcødé ✓ 🎮"s},
          {"embeddedNul", "a\0b"s},
          {"quotes", "it's \"quoted\"\n"s},
          {"long", std::string(20000, 'x')}},
         {{"empty", true, 0, ""},
          {"unicode", true, 0, "Ünïcødé ✓ 🎮"},
          {"embeddedNul", true, 0, "a\0b"s},
          {"quotes", true, 0, "it's \"quoted\"\n"},
          {"long", true, 0, std::string(20000, 'x')}}},
        {"DigitsStayAString", {{"digits", "42"s}}, {{"digits", true, 0, "42"}}},
        {"LastWriteReplacesTheValue",
         {{"k", 1}, {"k", 2}, {"s", "old"s}, {"s", "new"s}},
         {{"k", true, 2, ""}, {"s", true, 0, "new"}}},
        {"IntThenStringBecomesAString", {{"k", 7}, {"k", "seven"s}}, {{"k", true, 0, "seven"}}},
        {"StringThenIntBecomesAnInt", {{"k", "seven"s}, {"k", 7}}, {{"k", true, 7, ""}}},
        {"KeysAreExactBytes",
         {{"a", 1}, {"A", 2}, {"a ", 3}, {"", 4}},
         {{"a", true, 1, ""},
          {"A", true, 2, ""},
          {"a ", true, 3, ""},
          {"", true, 4, ""},
          {"b", false, 0, ""}}},
        {"KeysAreDataNotSql",
         {{"k'); DROP TABLE prefs; --", 1}, {"other", 2}},
         {{"k'); DROP TABLE prefs; --", true, 1, ""}, {"other", true, 2, ""}}},
    };
    return cases;
}

struct Backend {
    std::string name;
    // Called twice with the same directory when reopen is set, so the SQLite one must name the
    // same file each time.
    std::function<std::unique_ptr<KeyValueStore>(const test::TempDir&)> open;
    bool reopen; // close and open again between the writes and the reads
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

std::vector<Backend> backends() {
    auto sqlite = [](const test::TempDir& dir) -> std::unique_ptr<KeyValueStore> {
        return std::make_unique<SqliteStore>(dir.file("prefs.db"));
    };
    return {
        {"Memory", [](const test::TempDir&) { return std::make_unique<MemoryStore>(); }, false},
        {"Sqlite", sqlite, false},
        {"SqliteReopened", sqlite, true},
    };
}

class KeyValueStoreContract : public ::testing::TestWithParam<std::tuple<Backend, ContractCase>> {
protected:
    // Each test gets a fixture of its own and so starts with a new directory. The store is a local
    // of the test body and is gone before the directory is.
    test::TempDir dir_;
    test::LogCapture log_;
};

TEST_P(KeyValueStoreContract, ReadsGiveWhatWasWritten) {
    const auto& [backend, c] = GetParam();
    std::unique_ptr<KeyValueStore> store = backend.open(dir_);
    for (const Write& w : c.writes) {
        if (const int32_t* i = std::get_if<int32_t>(&w.value)) {
            store->setInt(w.key, *i);
        } else {
            store->setString(w.key, std::get<std::string>(w.value));
        }
    }
    if (backend.reopen) {
        // The first store is destroyed before the second opens, so the values read below have to
        // come from the file.
        store.reset();
        store = backend.open(dir_);
    }
    for (const Read& r : c.reads) {
        SCOPED_TRACE("key '" + r.key + "'");
        EXPECT_EQ(store->hasKey(r.key), r.present);
        // A string "42" reads as 0 here: there is no conversion between the types.
        EXPECT_EQ(store->getInt(r.key), r.asInt);
        EXPECT_EQ(store->getString(r.key), r.asString);
    }
    // Absent keys and reads of the wrong type are among the cases, so neither may log.
    EXPECT_THAT(log_.entries(), ::testing::IsEmpty()) << "a healthy store logs nothing";
}

// Every store meets every case: 3 stores by 9 cases make 27 tests.
INSTANTIATE_TEST_SUITE_P(AllStores, KeyValueStoreContract,
                         ::testing::Combine(::testing::ValuesIn(backends()),
                                            ::testing::ValuesIn(contractCases())),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, which binds the names in both tables, as in
                             // SqliteReopened_DigitsStayAString.
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

} // namespace
} // namespace vl
