#include "base/DailyArena.h"

#include <cmath>
#include <cstdio>

namespace vl::DailyArena {

namespace {

constexpr long long FIRST_DAY = 0;      // 1970-01-01
constexpr long long LAST_DAY = 2932896; // 9999-12-31
constexpr double SECONDS_PER_DAY = 86400;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}

} // namespace

bool isDate(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    int parts[3] = {0, 0, 0};
    int part = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        if (t[i] < '0' || t[i] > '9') return false;
        parts[part] = parts[part] * 10 + (t[i] - '0');
    }
    const int y = parts[0], m = parts[1], d = parts[2];
    return y >= 1970 && m >= 1 && m <= 12 && d >= 1 && d <= daysIn(y, m);
}

std::string dateAt(double unixSeconds) {
    long long days = FIRST_DAY;
    if (unixSeconds >= SECONDS_PER_DAY * double(LAST_DAY)) // also what is too large to convert
        days = LAST_DAY;
    else if (unixSeconds > 0) // NaN compares false: the first day
        days = static_cast<long long>(std::floor(unixSeconds / SECONDS_PER_DAY));
    // Days since 1970 to the civil date (the proleptic Gregorian calendar, by 400-year eras).
    const long long z = days + 719468;
    const long long era = z / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char text[64]; // the year lies in 1970..9999, which the compiler cannot tell
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", y, m, d);
    return text;
}

std::uint64_t seed(std::string_view date) {
    // FNV-1a over the text, then SplitMix64's finaliser: neighbouring days land far apart.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : date) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h & ((1ull << 53) - 1);
}

} // namespace vl::DailyArena
