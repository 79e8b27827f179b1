/*
 * Sends a table of awkward strings through the logger and checks both places a message comes out:
 * the log file and the sink. Both are collected first and compared afterwards by index, so a
 * message that was split or dropped shows as a wrong count before its text is looked at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "tests/store/TestSupport.h"

using namespace vl;

// Whatever a message quotes, the log file gets exactly one line for it, with every
// character a reader could take for a line end or a change of direction spelled out.
TEST(Log, EveryMessageIsOneLineThatShowsAsItIs) {
    using namespace std::string_literals;
    // The s suffix on the nul row keeps what follows the embedded zero, where a plain literal
    // would end the string at "nul".
    struct Case {
        // Each byte that fits no valid UTF-8 sequence becomes its own U+FFFD (EF BF BD): the cut
        // E2 80 gives two.
        std::string message, logged;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\nb\rc\td", "a\\u000Ab\\u000Dc\\u0009d"},
        {"nul\0x"s, "nul\\u0000x"},
        {"esc\x1b[31m del\x7f", "esc\\u001B[31m del\\u007F"},
        {"y\xC2\x85[error] forged line", "y\\u0085[error] forged line"},
        {"c1 \xC2\x80 to \xC2\x9F", "c1 \\u0080 to \\u009F"},
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\u2028ps\\u2029"},
        {"rlo \xE2\x80\xAEgpj.exe", "rlo \\u202Egpj.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202A\\u202B\\u202C\\u202D"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        {"marks \xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "marks \\u200E\\u200F\\u061C"},
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 zwj\xE2\x80\x8D",
         "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 zwj\xE2\x80\x8D"},
        {"bad \xFF end", "bad \xEF\xBF\xBD end"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond \xF4\x90\x80\x80", "beyond \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut \xE2\x80", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC2", "\xEF\xBF\xBD"},
        {"", ""},
    };
    test::TempDir dir;
    const std::string file = dir.file("game.log");
    std::vector<std::string> sunk;
    Log::Sink previous = Log::setSink([&](LogLevel, std::string_view text) { sunk.emplace_back(text); });
    ASSERT_TRUE(Log::setFile(file));
    for (const Case& c : cases)
        Log::info(c.message);
    Log::setFile({});
    Log::setSink(std::move(previous));

    const std::vector<std::string> lines = test::readLines(file);
    // A line break let through would give more lines than cases; equal counts also keep the
    // indexing below in range.
    ASSERT_EQ(lines.size(), std::size(cases));
    ASSERT_EQ(sunk.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].logged);
        // Only the file's text carries the level; the sink gets it as a separate argument.
        EXPECT_EQ(lines[i], "[info] " + cases[i].logged);
        EXPECT_EQ(sunk[i], cases[i].logged);
    }
}
