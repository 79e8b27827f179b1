// The built game opened through a link as a desktop launcher opens it, and sent
// notifications from outside while it runs, on real data folders: what it logs and
// what reaches its analytics file are read back from the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/store/TestSupport.h"
#include "tests/support/GameProcess.h"

#ifndef VL_DESKTOP_ENTRY
#error "VL_DESKTOP_ENTRY names packaging/vorlance.desktop"
#endif

namespace vl {
namespace {

#ifdef VL_SANITIZED
constexpr bool SLOW_BUILD = true;
#else
constexpr bool SLOW_BUILD = false;
#endif

// The log without the line every start without a cross-promotion key writes.
std::string withoutStartNotes(std::string log) {
    for (const std::string note : {"[info] cross-promotion is off: no key is set\n",
                                   "[info] audio: none without a window; the game runs silent\n"}) {
        for (size_t at = log.find(note); at != std::string::npos; at = log.find(note))
            log.erase(at, note.size());
    }
    return log;
}

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::Clock;
using test::GameProcess;

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::size_t events(const fs::path& analytics, const std::string& name) {
    std::size_t n = 0;
    for (const std::string& line : test::readLines(analytics)) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << line;
        if (!j.is_discarded() && j.value("event", "") == name) ++n;
    }
    return n;
}

// The arguments the shipped desktop entry's Exec line gives the game for `address`
// (none: the launcher drops %u), after the program's own name.
std::vector<std::string> launcherArguments(const std::optional<std::string>& address) {
    std::ifstream in(VL_DESKTOP_ENTRY);
    std::string line;
    while (std::getline(in, line) && line.rfind("Exec=", 0) != 0) {
    }
    std::istringstream words(line.substr(5));
    std::vector<std::string> args;
    for (std::string w; words >> w;) {
        if (w == "%u") {
            if (address) args.push_back(*address);
        } else {
            args.push_back(w);
        }
    }
    EXPECT_FALSE(args.empty()) << "no Exec line in " << VL_DESKTOP_ENTRY;
    if (!args.empty()) args.erase(args.begin());
    return args;
}

struct LinkCase {
    std::string name;
    std::optional<std::string> address;
    std::size_t linkEvents; // each of "GetLinkCallback" and "FromDeepLink"
    std::string logged;     // in the log, or empty: nothing logged
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class TelemetryProcessLinks : public ::testing::TestWithParam<LinkCase> {};

// Opened as the link handler opens it, the game reports the link through both events,
// and nothing of the address itself goes anywhere; a refused address is one line.
TEST_P(TelemetryProcessLinks, ReachTheAnalyticsAsTheirEventsOnly) {
    const LinkCase& c = GetParam();
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    std::vector<std::string> args{"--headless", "--frames", "30", "--data-dir", data.string()};
    for (const std::string& a : launcherArguments(c.address))
        args.push_back(a);
    GameProcess game(args);
    const test::Finished f = game.wait(seconds(60));
    ASSERT_EQ(f.exitCode, 0) << f.err;
    EXPECT_EQ(events(data / "analytics.jsonl", "GetLinkCallback"), c.linkEvents);
    EXPECT_EQ(events(data / "analytics.jsonl", "FromDeepLink"), c.linkEvents);
    const std::string log = withoutStartNotes(test::readFile(data / "vorlance.log"));
    if (c.logged.empty()) {
        EXPECT_EQ(log, "");
    } else {
        EXPECT_EQ(countOf(log, "\n"), 1u) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    const std::string analytics = test::readFile(data / "analytics.jsonl");
    for (const std::string& text : {log, analytics, f.out}) {
        EXPECT_EQ(text.find("promo"), std::string::npos) << "the address went out: " << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Launches, TelemetryProcessLinks,
                         ::testing::Values(LinkCase{"ALink", "vorlance://promo?id=7&from=mail", 1, ""},
                                           LinkCase{"NoAddress", std::nullopt, 0, ""},
                                           LinkCase{"AWebAddress", "https://vorlance.example/promo", 0,
                                                    "app link ignored"},
                                           LinkCase{"TooLong", "vorlance://promo/" + std::string(3000, 'a'),
                                                    0, "app link ignored: too long"},
                                           LinkCase{"ASpace", "vorlance://promo now", 0, "app link ignored"},
                                           LinkCase{"AFlag", "--promo", 0, "app link ignored"}),
                         [](const auto& info) { return info.param.name; });

// Written as a careless sender would, straight into the folder but whole (a rename).
void dropRaw(const fs::path& data, const std::string& name, const std::string& bytes) {
    const fs::path folder = data / "notifications";
    test::writeFile(folder / (name + ".partial"), bytes);
    fs::rename(folder / (name + ".partial"), folder / name);
}

bool logHolds(GameProcess& game, const fs::path& log, const std::string& what, std::size_t times) {
    const auto deadline = Clock::now() + seconds(30);
    while (Clock::now() < deadline) {
        if (countOf(test::readFile(log), what) >= times) return true;
        game.readFor(milliseconds(50));
    }
    return false;
}

// One notification sent while no game runs waits for the next to start; one sent to
// the running game arrives while it plays. Each is logged line by line and reported
// once; the bad ones are one line each; none is left behind and the sender never
// waited for the folder's lock.
TEST(TelemetryProcess, NotificationsReachTheGameOnItsDataFolder) {
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path log = data / "vorlance.log";
    auto send = [&](const std::string& json) {
        GameProcess sender({"--notify", json, "--data-dir", data.string()});
        return sender.wait(seconds(30));
    };
    test::Finished sent = send(R"({"body":"early"})");
    EXPECT_EQ(sent.exitCode, 1) << "no data folder yet: " << sent.err;
    fs::create_directories(data);
    sent = send(R"({"title":"Vorlance","body":"early","additionalData":{"k":"v"}})");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out + sent.err, "");

    GameProcess game({"--headless", "--autopilot", "--matches", "100000000", "--data-dir", data.string()});
    ASSERT_TRUE(
        logHolds(game, log, "[HandleNotificationReceived] message early, additionalData: {\"k\":\"v\"}", 1))
        << game.err() << test::readFile(log);

    sent = send(R"({"body":"while playing"})");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    // Line ends and direction marks of Unicode reach the log spelled out.
    sent =
        send(R"({"body":"y\u0085[error] forged\u2028line \u202Egnp.exe","additionalData":{"k":"\u2029"}})");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    dropRaw(data, "9-malformed.json", R"({"body":"cut short)");
    dropRaw(data, "9-oversized.json", R"({"body":")" + std::string(5000, 'x') + R"("})");
    ASSERT_TRUE(logHolds(game, log, "[HandleNotificationReceived] Additional Data == null", 1))
        << test::readFile(log);
    ASSERT_TRUE(logHolds(game, log, "notification dropped", 2)) << test::readFile(log);
    ASSERT_TRUE(logHolds(game, log, "additionalData: {\"k\":\"\\u2029\"}", 1)) << test::readFile(log);
    game.signal(SIGTERM);
    const test::Finished f = game.wait();
    ASSERT_EQ(f.exitCode, 0) << f.err;

    const std::string text = withoutStartNotes(test::readFile(log));
    const std::string early =
        "[info] GameControllerExample:HandleNotificationReceived: early\n"
        "[info] displayType: None\n"
        "[info] [HandleNotificationReceived] message early, additionalData: {\"k\":\"v\"}\n";
    const std::string playing = "[info] GameControllerExample:HandleNotificationReceived: while playing\n"
                                "[info] displayType: None\n"
                                "[info] [HandleNotificationReceived] Additional Data == null\n";
    const std::string forged =
        "[info] GameControllerExample:HandleNotificationReceived: y\\u0085[error] forged\\u2028line "
        "\\u202Egnp.exe\n"
        "[info] displayType: None\n"
        "[info] [HandleNotificationReceived] message y\\u0085[error] forged\\u2028line \\u202Egnp.exe, "
        "additionalData: {\"k\":\"\\u2029\"}\n";
    EXPECT_EQ(countOf(text, early), 1u) << text;
    EXPECT_EQ(countOf(text, playing), 1u) << text;
    EXPECT_EQ(countOf(text, forged), 1u) << text;
    EXPECT_EQ(countOf(text, "[warning] notification dropped: "), 2u) << text;
    EXPECT_EQ(countOf(text, "\n"), 11u) << "nothing else was logged:\n" << text;
    for (const char* raw : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAE"})
        EXPECT_EQ(text.find(raw), std::string::npos) << "a raw line end or direction mark in the log";
    EXPECT_EQ(text.find("cut short"), std::string::npos) << "a dropped file's content stays out of the log";
    EXPECT_EQ(events(data / "analytics.jsonl", "ApplicationOpenedWithNotification"), 3u);
    EXPECT_TRUE(fs::is_empty(data / "notifications"));
}

// The sender checks what it is given and writes nothing it refuses.
TEST(TelemetryProcess, TheSenderRefusesWhatIsNotANotification) {
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"--notify", R"({"body":5})"}, 2},
        {{"--notify", "hello"}, 2},
        {{"--notify", R"({"body":"a\nb"})"}, 2},
        {{"--notify", R"({"body":")" + std::string(5000, 'x') + "\"}"}, 2},
        {{"--notify", R"({"body":"B"})", "--headless"}, 2},
        {{"--notify"}, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.args.back().substr(0, 40));
        c.args.push_back("--data-dir");
        c.args.push_back(data.string());
        GameProcess sender(c.args);
        const test::Finished f = sender.wait(seconds(30));
        EXPECT_EQ(f.exitCode, c.exitCode) << f.err;
        EXPECT_EQ(f.err.rfind("vorlance: ", 0), 0u) << f.err;
    }
    EXPECT_FALSE(fs::exists(data / "notifications") && !fs::is_empty(data / "notifications"));
}

// A named pipe at the analytics file's name that nobody reads, already full (the test
// holds it open and never reads): every match still ends, the game exits by itself, and
// a polite stop ends a run within a second. What the pipe could not take is one line.
TEST(TelemetryProcess, APipeNobodyReadsAtTheAnalyticsNameNeverHoldsTheExit) {
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    const fs::path pipe = data / "analytics.jsonl";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int holder = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const std::string filler(4096, '\n');
    std::size_t filled = 0;
    while (filled < (16u << 20) && ::write(holder, filler.data(), filler.size()) > 0)
        filled += filler.size();
    ASSERT_LT(filled, 16u << 20) << "the pipe never filled";
    const fs::path log = data / "vorlance.log";

    const int matches = SLOW_BUILD ? 20 : 200;
    {
        GameProcess game(
            {"--headless", "--autopilot", "--matches", std::to_string(matches), "--data-dir", data.string()});
        const test::Finished f = game.wait(seconds(SLOW_BUILD ? 300 : 120));
        EXPECT_EQ(f.exitCode, 0) << f.err;
        EXPECT_EQ(test::gameOvers(f.out).size(), static_cast<std::size_t>(matches));
        const std::string text = test::readFile(log);
        EXPECT_EQ(countOf(text, "is full: nothing reads it"), 1u) << text;
        EXPECT_EQ(countOf(text, "design events dropped: the queue or the pipe was full"), 1u) << text;
    }

    GameProcess game({"--headless", "--autopilot", "--matches", "100000000", "--data-dir", data.string()});
    ASSERT_TRUE(game.readUntil([](const std::string& out) { return test::gameOvers(out).size() >= 3; },
                               seconds(SLOW_BUILD ? 120 : 60)))
        << game.err();
    const auto stopped = Clock::now();
    game.signal(SIGTERM);
    const test::Finished f = game.wait(seconds(30));
    const auto took = Clock::now() - stopped;
    EXPECT_EQ(f.exitCode, 0) << f.err;
    EXPECT_LT(took, SLOW_BUILD ? seconds(3) : seconds(1))
        << std::chrono::duration_cast<milliseconds>(took).count() << " ms from SIGTERM to exit";
    ::close(holder);
}

} // namespace
} // namespace vl

namespace vl {
namespace {

// A link opened while a game runs on the folder goes to that game and reaches its
// analytics as a launch link does; a second game without a link is still refused, and
// so is one whose link the game would ignore. Files at the link folder that are not the
// player's own are removed unread.
TEST(TelemetryProcess, ALinkOpenedWhileTheGameRunsReachesThatGame) {
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path analytics = data / "analytics.jsonl";
    GameProcess game({"--headless", "--autopilot", "--matches", "100000000", "--data-dir", data.string()});
    // Well past start-up, so the social network's first answer is already given: a link that
    // arrives before it is heard in that answer and again in the return the link brings.
    ASSERT_TRUE(game.readUntil(
        [&](const std::string& line) { return line.find("match 1 ended") != std::string::npos; },
        seconds(30)))
        << game.err();
    ASSERT_TRUE(fs::exists(data / "links"));

    auto open = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--headless", "--frames", "30", "--data-dir", data.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        GameProcess second(args);
        return second.wait(seconds(30));
    };
    const test::Finished handed = open({"--open-url", "vorlance://zq-offer?id=7"});
    ASSERT_EQ(handed.exitCode, 0) << handed.err;
    EXPECT_EQ(handed.out.find("zq-offer"), std::string::npos) << "the address is never printed";
    const auto deadline = Clock::now() + seconds(20);
    while (Clock::now() < deadline && events(analytics, "FromDeepLink") < 1)
        game.readFor(milliseconds(50));
    EXPECT_EQ(events(analytics, "GetLinkCallback"), 1u);
    EXPECT_EQ(events(analytics, "FromDeepLink"), 1u);

    EXPECT_EQ(open({}).exitCode, 4) << "a second game stays refused";
    EXPECT_EQ(open({"--open-url", "https://vorlance.example/promo"}).exitCode, 4);
    test::writeFile(data / "links" / ".9-too-long", std::string(5000, 'a'));
    fs::rename(data / "links" / ".9-too-long", data / "links" / "9-too-long");
    fs::create_symlink(analytics, data / "links" / "9-a-link");
    // Taken in one frame or two: the counts add up.
    auto droppedUnread = [&] {
        std::size_t n = 0;
        const std::string log = test::readFile(data / "vorlance.log");
        const std::string what = "links dropped unread: ";
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            n += std::stoul(log.substr(at + what.size()));
        return n;
    };
    const auto until = Clock::now() + seconds(20);
    while (Clock::now() < until && droppedUnread() < 2)
        game.readFor(milliseconds(50));
    EXPECT_EQ(droppedUnread(), 2u) << test::readFile(data / "vorlance.log");

    game.signal(SIGTERM);
    const test::Finished f = game.wait(seconds(30));
    ASSERT_EQ(f.exitCode, 0) << f.err;
    EXPECT_EQ(events(analytics, "FromDeepLink"), 1u);
    EXPECT_TRUE(fs::is_empty(data / "links"));
    EXPECT_EQ(test::readFile(data / "vorlance.log").find("zq-offer"), std::string::npos);
}

} // namespace
} // namespace vl
