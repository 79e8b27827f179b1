#include "platform/sdk/JsonLinesAnalytics.h"
#include "platform/sdk/RecordingAnalytics.h"
#include "tests/store/TestSupport.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using namespace std::string_literals;
namespace fs = std::filesystem;

TEST(RecordingAnalyticsTest, KeepsEventsInOrderWithTheirValues) {
    RecordingAnalytics analytics;
    analytics.designEvent("GD_Start");
    analytics.designEvent("GD_Score", 12.5f);
    analytics.designEvent("GD_Start");
    analytics.designEvent("GD_Kill", 0.0f);

    // The value is an optional, so an event sent without one (nullopt) compares unequal to one
    // sent with 0.0f. The repeated GD_Start must appear twice, in its own places, not merged.
    EXPECT_THAT(analytics.events(),
                ElementsAre(RecordedEvent{"GD_Start", std::nullopt}, RecordedEvent{"GD_Score", 12.5f},
                            RecordedEvent{"GD_Start", std::nullopt}, RecordedEvent{"GD_Kill", 0.0f}))
        << "a value of 0 is still a value";
    EXPECT_EQ(analytics.count("GD_Start"), 2u);
    EXPECT_EQ(analytics.count("GD_Score"), 1u);
    EXPECT_EQ(analytics.count("GD_"), 0u) << "names match whole";

    analytics.clear();
    EXPECT_THAT(analytics.events(), IsEmpty());
    EXPECT_EQ(analytics.count("GD_Start"), 0u);
}

// Uses the wall clock as milliseconds since the Unix epoch, because the results are compared with
// the "t" field in the file. A steady clock has a different starting point and could not be
// compared.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A line that is not valid JSON becomes a discarded value instead of throwing. The result
// therefore has one element per line, so indexes match line positions and size checks count broken
// lines too.
std::vector<nlohmann::json> parseLines(const std::string& path) {
    std::vector<nlohmann::json> parsed;
    for (const std::string& line : test::readLines(path)) {
        parsed.push_back(nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false));
    }
    return parsed;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// log capture. path() only forms a name; the file exists once a test or the sink creates it.
class JsonLinesAnalyticsTest : public ::testing::Test {
protected:
    std::string path() const { return dir_.file("analytics.jsonl"); }

    test::TempDir dir_;
    test::LogCapture log_;
};

TEST_F(JsonLinesAnalyticsTest, WritesTheDocumentedLineFormat) {
    const int64_t before = nowMs();
    {
        JsonLinesAnalytics analytics(path());
        analytics.designEvent("GD_Score", 12.0f);
        analytics.designEvent("GD_Start");
        // Widened to double, 0.1f is about 0.10000000149, so this event shows whether the number
        // was formatted as a float.
        analytics.designEvent("GD_Tenth", 0.1f);
    }
    const int64_t after = nowMs();
    auto lines = test::readLines(path());
    ASSERT_THAT(lines, SizeIs(3));
    // Raw text is compared because parsing would hide the key order and the difference between 12
    // and 12.0. Only the prefix is fixed, as the time changes with each run.
    EXPECT_THAT(lines[0], StartsWith(R"({"event":"GD_Score","value":12.0,"t":)"));
    EXPECT_THAT(lines[1], StartsWith(R"({"event":"GD_Start","t":)"));
    EXPECT_THAT(lines[2], StartsWith(R"({"event":"GD_Tenth","value":0.1,"t":)"))
        << "a float is written as its shortest decimal, not its double expansion";
    for (const std::string& line : lines) {
        auto t = nlohmann::json::parse(line).at("t");
        ASSERT_TRUE(t.is_number_integer()) << line;
        // Both bounds are inclusive: all the calls may fall within one millisecond, making "t"
        // equal to before or after.
        EXPECT_GE(t.get<int64_t>(), before);
        EXPECT_LE(t.get<int64_t>(), after);
    }
    EXPECT_THAT(log_.entries(), IsEmpty());
}

// The expected shape is stored apart from the value because the two can differ: NaN is sent as a
// value but must come back as null.
struct LineCase {
    std::string label;
    std::string name;
    std::optional<float> value;
    std::string expectedName;             // as read back
    enum { NoValue, Number, Null } shape; // what "value" should be
};

TEST_F(JsonLinesAnalyticsTest, NamesAndValuesReadBack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // JSON has no literal for NaN or infinity, hence the Null cases. The byte 0xFF can never occur
    // in UTF-8, so that name is expected back with the replacement character U+FFFD, bytes EF BF
    // BD, in its place.
    const std::vector<LineCase> cases = {
        {"plain", "GD_Score", 3.25f, "GD_Score", LineCase::Number},
        {"no value", "GD_Start", std::nullopt, "GD_Start", LineCase::NoValue},
        {"zero value", "GD_Zero", 0.0f, "GD_Zero", LineCase::Number},
        {"negative", "GD_Delta", -7.5f, "GD_Delta", LineCase::Number},
        {"quotes and backslash", R"(say "hi" \ bye)", 1.0f, R"(say "hi" \ bye)", LineCase::Number},
        {"control characters", "line\nbreak\ttab", std::nullopt, "line\nbreak\ttab", LineCase::NoValue},
        {"unicode", "Ünïcødé ✓ 🎮 控制", 2.0f, "Ünïcødé ✓ 🎮 控制", LineCase::Number},
        {"empty name", "", std::nullopt, "", LineCase::NoValue},
        {"invalid utf-8", "bad\xff", std::nullopt, "bad\xEF\xBF\xBD", LineCase::NoValue},
        {"nan", "GD_Nan", nan, "GD_Nan", LineCase::Null},
        {"infinity", "GD_Inf", inf, "GD_Inf", LineCase::Null},
    };
    {
        JsonLinesAnalytics analytics(path());
        for (const LineCase& c : cases) {
            if (c.value) {
                analytics.designEvent(c.name, *c.value);
            } else {
                analytics.designEvent(c.name);
            }
        }
    }
    auto parsed = parseLines(path());
    ASSERT_THAT(parsed, SizeIs(cases.size())) << "one line per event, none split by a newline";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LineCase& c = cases[i];
        const nlohmann::json& line = parsed[i];
        SCOPED_TRACE(c.label);
        // Must come before the lookups: value() throws when called on something that is not an
        // object, such as a discarded parse result.
        ASSERT_TRUE(line.is_object()) << "line does not parse";
        // The fallback text keeps a missing "event" key distinct from the empty name, which is a
        // case of its own.
        EXPECT_EQ(line.value("event", "<missing>"), c.expectedName);
        switch (c.shape) {
        case LineCase::NoValue:
            EXPECT_FALSE(line.contains("value"));
            break;
        case LineCase::Null:
            // contains() has to be tested first, since operator[] on a const object with an absent
            // key is undefined behaviour.
            EXPECT_TRUE(line.contains("value") && line["value"].is_null());
            break;
        case LineCase::Number:
            ASSERT_TRUE(line.contains("value") && line["value"].is_number());
            EXPECT_EQ(static_cast<float>(line["value"].get<double>()), *c.value);
            break;
        }
    }
}

TEST_F(JsonLinesAnalyticsTest, DestructorWritesEverythingQueuedInOrder) {
    constexpr int EVENTS = 5000;
    {
        JsonLinesAnalytics analytics(path(), JsonLinesAnalytics::Options{.queueCapacity = EVENTS});
        for (int i = 0; i < EVENTS; ++i)
            analytics.designEvent("GD_Tick", static_cast<float>(i));
        EXPECT_EQ(analytics.droppedCount(), 0u);
    }
    auto parsed = parseLines(path());
    ASSERT_THAT(parsed, SizeIs(EVENTS));
    for (int i = 0; i < EVENTS; ++i) {
        ASSERT_EQ(parsed[i].value("value", -1.0), i) << "line " << i;
    }
}

TEST_F(JsonLinesAnalyticsTest, AppendsToWhatIsAlreadyThere) {
    // Each sink below is a temporary that dies at the end of its statement, so the first run has
    // finished with the file before the second opens it.
    test::writeFile(path(), "{\"event\":\"earlier\",\"t\":1}\n");
    { JsonLinesAnalytics(path()).designEvent("first run"); }
    { JsonLinesAnalytics(path()).designEvent("second run"); }
    auto parsed = parseLines(path());
    ASSERT_THAT(parsed, SizeIs(3));
    EXPECT_EQ(parsed[0]["event"], "earlier");
    EXPECT_EQ(parsed[1]["event"], "first run");
    EXPECT_EQ(parsed[2]["event"], "second run");
}

TEST_F(JsonLinesAnalyticsTest, FileThatCannotBeOpenedIsLoggedOnceAndEventsDropped) {
    const std::string missing = dir_.file("no-such-folder/analytics.jsonl");
    {
        JsonLinesAnalytics analytics(missing);
        EXPECT_FALSE(analytics.isWriting());
        analytics.designEvent("GD_Score", 1.0f);
        analytics.designEvent("GD_Start");
    }
    auto logged = log_.entries();
    ASSERT_THAT(logged, SizeIs(1));
    EXPECT_EQ(logged[0].level, LogLevel::Error);
    EXPECT_THAT(logged[0].text, HasSubstr(missing));
}

// A reader that stops reading fills the pipe and stalls the writer thread (here for
// longer than the test runs), so the queue fills up while designEvent() keeps returning.
TEST_F(JsonLinesAnalyticsTest, FullQueueDropsAndCountsWithOneWarning) {
    const std::string pipe = dir_.file("stalled.pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int readEnd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);

    constexpr int EVENTS = 50000; // far more than the pipe's buffer holds
    std::uint64_t dropped = 0;
    std::size_t linesRead = 0;
    std::thread reader;
    {
        JsonLinesAnalytics analytics(
            pipe, JsonLinesAnalytics::Options{.queueCapacity = 16, .pipeWait = std::chrono::minutes(1)});
        ASSERT_TRUE(analytics.isWriting());
        for (int i = 0; i < EVENTS; ++i)
            analytics.designEvent("GD_Fill", static_cast<float>(i));
        dropped = analytics.droppedCount();

        fcntl(readEnd, F_SETFL, 0); // now drain it, so the destructor can finish
        reader = std::thread([&] {
            char buf[65536];
            for (ssize_t n; (n = read(readEnd, buf, sizeof buf)) > 0;) {
                linesRead += static_cast<std::size_t>(std::count(buf, buf + n, '\n'));
            }
        });
    }
    reader.join();
    close(readEnd);

    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(linesRead + dropped, static_cast<std::size_t>(EVENTS))
        << "every event is either written or counted as dropped";
    auto warnings = log_.atLeast(LogLevel::Warning);
    ASSERT_THAT(warnings, SizeIs(1));
    EXPECT_EQ(warnings[0].level, LogLevel::Warning);
}

// The lines a pipe holds once its writer has closed, read without waiting.
std::vector<std::string> pipeLines(int readEnd) {
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(readEnd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// Closes `analytics` on a thread of its own; false when that had not ended within `limit`.
bool closesWithin(std::unique_ptr<JsonLinesAnalytics> analytics, std::chrono::seconds limit) {
    auto closed = std::make_shared<std::atomic<bool>>(false);
    std::thread([a = std::move(analytics), closed]() mutable {
        a.reset();
        closed->store(true);
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!closed->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return closed->load();
}

// A pipe with nobody reading it (as `mkfifo analytics.jsonl` in a data folder leaves it):
// what it cannot take is dropped with one warning, every line that went in is whole, and
// closing ends, whatever was still queued.
TEST_F(JsonLinesAnalyticsTest, APipeNobodyReadsDropsWhatDoesNotFitAndNeverHoldsTheClose) {
    const std::string pipe = dir_.file("analytics.jsonl");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Held open unread, so what the pipe took can be counted after the writer is gone.
    const int readEnd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);

    constexpr int EVENTS = 20000;                                // a few times what the pipe's buffer holds
    const std::string longName = "GD_" + std::string(5000, 'L'); // longer than one atomic write
    auto analytics = std::make_unique<JsonLinesAnalytics>(
        pipe,
        JsonLinesAnalytics::Options{.queueCapacity = EVENTS, .pipeWait = std::chrono::milliseconds(20)});
    ASSERT_TRUE(analytics->isWriting());
    for (int i = 0; i < EVENTS; ++i) {
        analytics->designEvent(i % 1000 == 999 ? longName : "GD_Fill", static_cast<float>(i));
        if (i % 2000 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the writer meets a full pipe
    }
    const std::uint64_t droppedBeforeClose = analytics->droppedCount();
    ASSERT_TRUE(closesWithin(std::move(analytics), std::chrono::seconds(10)))
        << "closing waited on the pipe's reader";

    const std::vector<std::string> lines = pipeLines(readEnd);
    close(readEnd);
    EXPECT_GT(droppedBeforeClose, 0u);
    EXPECT_GT(lines.size(), 0u);
    std::size_t whole = 0;
    for (const std::string& line : lines) {
        // A long line the pipe took only in part is followed by a fresh line.
        if (!nlohmann::json::parse(line, nullptr, false).is_discarded()) ++whole;
    }
    EXPECT_GE(whole + 1, lines.size()) << "at most one line is cut";
    const auto logged = log_.entries();
    std::size_t pipeWarnings = 0;
    std::uint64_t droppedInAll = 0;
    for (const auto& e : logged) {
        if (e.text.find("is full: nothing reads it") != std::string::npos) ++pipeWarnings;
        if (e.text.find(" design events dropped: ") != std::string::npos) droppedInAll = std::stoull(e.text);
    }
    EXPECT_EQ(pipeWarnings, 1u);
    EXPECT_EQ(whole + droppedInAll, static_cast<std::uint64_t>(EVENTS))
        << "every event either went in whole or was counted as dropped";
}

// A writer stuck for good (here on a pipe it is told to wait an hour for) is left
// behind at closing, with one warning, instead of holding the game's exit.
TEST_F(JsonLinesAnalyticsTest, ClosingLeavesAWriterThatDoesNotFinish) {
    const std::string pipe = dir_.file("analytics.jsonl");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    auto analytics = std::make_unique<JsonLinesAnalytics>(
        pipe, JsonLinesAnalytics::Options{.queueCapacity = 100000,
                                          .pipeWait = std::chrono::hours(1),
                                          .closeWait = std::chrono::milliseconds(300)});
    for (int i = 0; i < 20000; ++i)
        analytics->designEvent("GD_Fill", static_cast<float>(i));
    // Closed only once the writer has met the full pipe, however slow the build: a reader
    // that never reads sees the pipe fill to within its last pages.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int held = 0;
    for (int i = 0; i < 1000 && (::ioctl(reader, FIONREAD, &held) != 0 || held < 65536 - 2 * PIPE_BUF); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(held, 65536 - 2 * PIPE_BUF) << "the writer never filled the pipe";
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // into its wait for room
    ASSERT_TRUE(closesWithin(std::move(analytics), std::chrono::seconds(10)));
    ::close(reader);
    const auto warnings = log_.atLeast(LogLevel::Warning);
    ASSERT_THAT(warnings, SizeIs(1));
    EXPECT_THAT(warnings[0].text, HasSubstr("left it to finish alone"));
}

// Every line of the file is a whole JSON object, and the file ends with a line break.
void expectWholeLines(const std::string& path) {
    const std::string bytes = test::readFile(path);
    // ASSERT leaves only this helper, not the calling test. It is needed here because back() on an
    // empty string is undefined.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n') << "the file ends inside a line";
    for (const std::string& line : test::readLines(path)) {
        EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded())
            << "not a whole line: " << line;
    }
}

// A real full disk: a small tmpfs filled up. The batch that meets the end of the
// disk is written in part; what went out of it is cut back to its last whole
// line before anything else is written, so the next event starts a line.
TEST_F(JsonLinesAnalyticsTest, AShortWriteOnAFullDiskIsCutBackToTheLastWholeLine) {
    test::SmallDisk disk(64 * 1024);
    if (!disk.ok()) GTEST_SKIP() << disk.skipReason();
    const std::string file = disk.file("analytics.jsonl");
    { JsonLinesAnalytics(file).designEvent("GD_Before", 1.0f); }
    const std::string filler = disk.fill();

    const std::string longName = "GD_Survivetime_" + std::string(100, 'x');
    {
        JsonLinesAnalytics analytics(file);
        for (int i = 0; i < 200; ++i) // far more than the room left in the file's last page
            analytics.designEvent(longName, static_cast<float>(i));
    }
    expectWholeLines(file);
    auto errors = log_.atLeast(LogLevel::Error);
    ASSERT_THAT(errors, SizeIs(1)) << "the lost events are reported once";
    EXPECT_THAT(errors[0].text, HasSubstr("not written: some design events were lost"));

    ASSERT_EQ(::unlink(filler.c_str()), 0);
    { JsonLinesAnalytics(file).designEvent("GD_Kills", 2.0f); }
    expectWholeLines(file);
    auto lines = parseLines(file);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().at("event"), "GD_Before");
    EXPECT_EQ(lines.back().at("event"), "GD_Kills") << "the next event is a line of its own";
}

// An earlier run stopped inside a line (killed, or a disk that filled while it
// was away): opening the file cuts that half line off once, with a warning.
TEST_F(JsonLinesAnalyticsTest, AHalfLineLeftByAnEarlierRunIsCutOffAtOpen) {
    // The second event has no closing quote, brace or line break. Were it left in place, the new
    // event would be appended to it and both would form one unreadable line.
    test::writeFile(path(), "{\"event\":\"GD_Score\",\"t\":1}\n{\"event\":\"GD_Surviv");
    { JsonLinesAnalytics(path()).designEvent("GD_Kills", 3.0f); }
    auto lines = parseLines(path());
    ASSERT_THAT(lines, SizeIs(2));
    EXPECT_EQ(lines[0].at("event"), "GD_Score");
    EXPECT_EQ(lines[1].at("event"), "GD_Kills");
    EXPECT_THAT(log_.atLeast(LogLevel::Warning), SizeIs(1));
}

// The file is the player's alone, and a link at its name is never written through.
TEST_F(JsonLinesAnalyticsTest, IsCreatedPrivateAndNeverFollowsALink) {
    {
        JsonLinesAnalytics analytics(path());
        analytics.designEvent("GD_Start");
    }
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string victim = dir_.file("victim.txt");
    const std::string link = dir_.file("linked.jsonl");
    const std::string dangling = dir_.file("dangling.jsonl");
    test::writeFile(victim, "someone else's file\n");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    // The dangling link is a separate case because an ordinary creating open would follow it and
    // make the missing target.
    ASSERT_EQ(::symlink(dir_.file("nowhere.txt").c_str(), dangling.c_str()), 0);
    log_.clear();
    for (const std::string& at : {link, dangling}) {
        JsonLinesAnalytics analytics(at);
        EXPECT_FALSE(analytics.isWriting());
        analytics.designEvent("GD_Start");
    }
    EXPECT_EQ(test::readFile(victim), "someone else's file\n");
    EXPECT_FALSE(fs::exists(dir_.file("nowhere.txt"))) << "a dangling link's target is not created";
    auto errors = log_.atLeast(LogLevel::Error);
    // One error per link, although an event is also sent to each sink that failed to open.
    ASSERT_THAT(errors, SizeIs(2));
    EXPECT_THAT(errors[0].text, HasSubstr("symbolic link"));
}

} // namespace
} // namespace vl
