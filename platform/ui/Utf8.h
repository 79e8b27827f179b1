#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl::utf8 {

// Length of the valid sequence starting at s[i], or 0 when it is not valid UTF-8.
size_t sequenceLength(std::string_view s, size_t i);
// Appends the valid code points of `in` to `out`, at most `limit` of them in all
// (limit 0: no limit; counting what `out` already holds). Returns those appended.
size_t appendValid(std::string& out, std::string_view in, size_t limit);
size_t count(std::string_view s);                // code points of valid UTF-8
size_t byteOffset(std::string_view s, size_t n); // byte index of code point n (clamped)

} // namespace vl::utf8
