#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vl {

// The one JSON document of a file the game reads (scene.json, settings.json), or
// nothing with the reason in `error` (a few words, without the file's name, one line):
//   not valid JSON (at byte N)
//   holds a NUL byte (at byte N)                  the parser would stop there
//   has text after the JSON document (at byte N)
//   "KEY" holds a NUL character                   a \u0000 in a text, which a C
//                                                 string would cut short
// White space may follow the document. Never throws.
[[nodiscard]] std::optional<nlohmann::json> parseJsonDocument(std::string_view text, std::string& error);

} // namespace vl
