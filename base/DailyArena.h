#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The daily arena's day: a date in UTC written "YYYY-MM-DD", and the seed every
// player's game derives from it, so the day's bots, names, colours and pieces agree.
namespace vl::DailyArena {

// A real calendar day from 1970-01-01 to 9999-12-31, written exactly so.
[[nodiscard]] bool isDate(std::string_view text);
// The UTC day of a moment in seconds since 1970 (the local clock's); a moment before
// 1970 or beyond 9999, or no number at all, gives the nearest end.
[[nodiscard]] std::string dateAt(double unixSeconds);
// The day's seed: a stable hash of the date's text, within 2^53 so that `--seed` and
// the page's numbers can carry it too.
[[nodiscard]] std::uint64_t seed(std::string_view date);

} // namespace vl::DailyArena
