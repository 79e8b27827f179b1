#pragma once

// The name a player chooses, as the server keeps it: trimmed, valid UTF-8, printable,
// 1..MAX_NAME_CODE_POINTS code points (the game's own name field limit).

#include <optional>
#include <string>
#include <string_view>

namespace vl::server {

constexpr std::size_t MAX_NAME_CODE_POINTS = 16;

struct NameCheck {
    std::string name;  // as stored, when accepted
    std::string error; // one clear reason, when refused
};

[[nodiscard]] NameCheck checkPlayerName(std::string_view typed);
[[nodiscard]] bool isValidUtf8(std::string_view text);

} // namespace vl::server
