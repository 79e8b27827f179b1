#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The bots' names from nickNames.txt: one a line, split at every carriage return and
// line feed, blank lines dropped, in file order. A line that is not printable UTF-8
// of at most MAX_NICK_NAME_BYTES bytes names no bot: it is dropped, so no label or
// scoreboard row ever draws a broken name.
inline constexpr size_t MAX_NICK_NAME_BYTES = 32;
std::vector<std::string> parseNickNames(std::string_view text);

} // namespace vl
