// `vorlance --headless --daily DAY` as a person types it: a day's arena plays the same
// match on every run, another day's another; a day not written as one is refused in
// one line, and nothing runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/GameProcess.h"

using namespace vl::test;

namespace {

Finished run(const std::vector<std::string>& args) {
    GameProcess game(args);
    return game.wait(std::chrono::seconds(60));
}

// The summary's lines that pin a match down, from "daily arena:" on.
std::string summary(const std::string& out) {
    const size_t at = out.find("daily arena:");
    return at == std::string::npos ? std::string() : out.substr(at);
}

} // namespace

TEST(DailyProcess, ADayPlaysTheSameMatchEveryRunAndAnotherDayAnother) {
    struct Case {
        const char* what;
        std::vector<std::string> extra;
    };
    const Case cases[] = {{"steered by the autopilot to its end", {"--autopilot"}},
                          {"left standing for 400 frames", {"--frames", "400"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto args = [&](const char* day) {
            std::vector<std::string> a{"--headless", "--daily", day};
            a.insert(a.end(), c.extra.begin(), c.extra.end());
            return a;
        };
        const Finished first = run(args("2027-03-14"));
        const Finished again = run(args("2027-03-14"));
        const Finished nextDay = run(args("2027-03-15"));
        for (const Finished* f : {&first, &again, &nextDay})
            ASSERT_EQ(f->exitCode, 0) << f->err;
        ASSERT_NE(summary(first.out), "") << first.out;
        EXPECT_EQ(first.out, again.out);
        EXPECT_NE(first.out.find("daily arena: 2027-03-14\n"), std::string::npos) << first.out;
        auto hash = [](const std::string& out) { return out.substr(out.find("transform hash:")); };
        EXPECT_NE(hash(first.out), hash(nextDay.out)) << "two days, one arena";
        if (c.extra[0] == "--autopilot") {
            EXPECT_NE(first.out.find("matches started: 1, ended: 1;"), std::string::npos)
                << "the run ends with the day's match\n"
                << first.out;
        }
    }
}

TEST(DailyProcess, ADayNotWrittenAsOneIsRefusedInOneLine) {
    const std::vector<std::vector<std::string>> refused = {
        {"--headless", "--daily", "2027-02-29"}, // no such day
        {"--headless", "--daily", "2028-13-01"},
        {"--headless", "--daily", "2027-3-14"},
        {"--headless", "--daily", "2027-03-14 "},
        {"--headless", "--daily", "+027-03-14"},
        {"--headless", "--daily", "1969-12-31"},
        {"--headless", "--daily", ""},
        // The day's arena is everyone's: its own seed, the scene's bots, one match, headless.
        {"--headless", "--daily", "2027-03-14", "--seed", "4"},
        {"--headless", "--daily", "2027-03-14", "--bots", "80"},
        {"--headless", "--daily", "2027-03-14", "--autopilot", "--matches", "2"},
        {"--daily", "2027-03-14"},
    };
    for (const auto& args : refused) {
        std::string line;
        for (const std::string& a : args)
            line += "[" + a + "] ";
        SCOPED_TRACE(line);
        const Finished f = run(args);
        EXPECT_EQ(f.exitCode, 2);
        EXPECT_EQ(f.out, "") << "nothing ran";
        EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
        EXPECT_EQ(f.err.rfind("vorlance: --daily ", 0), 0u) << f.err;
    }
}
