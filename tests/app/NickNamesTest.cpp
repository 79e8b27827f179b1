#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/NickNames.h"

using namespace vl;

TEST(NickNames, OneALineInFileOrderWithBrokenLinesDropped) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const std::string longest(MAX_NICK_NAME_BYTES, 'a');
    const Case cases[] = {
        {"", {}},
        {"Ann", {"Ann"}},
        {"Ann\r\nBo\n\nCy\r", {"Ann", "Bo", "Cy"}}, // the line ends a hand-edited file has
        {"\n\r\n\r", {}},
        {"Zo\xc3\xab\nSir Bolt", {"Zo\xc3\xab", "Sir Bolt"}}, // letters beyond ASCII, spaces
        {"Ann\n\xff\xfe\nBo", {"Ann", "Bo"}},                 // not UTF-8
        {"Ann\nZo\xc3\nBo", {"Ann", "Bo"}},                   // cut in the middle of a letter
        {"A\tB\nC\x7f\nD", {"D"}},                            // control characters
        {std::string("Ann\0Bo", 6) + "\nCy", {"Cy"}},         // a NUL inside a line
        {longest + "\n" + longest + "b", {longest}},          // one byte over the limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseNickNames(c.text), c.names) << "text: " << c.text;
}
