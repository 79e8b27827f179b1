/*
 * Walks UTF-8 text one sequence at a time, keeping no state between calls. The other functions
 * step with sequenceLength and move one byte on where it returns 0, so malformed input cannot
 * stall a loop.
 */
#include "platform/ui/Utf8.h"

namespace vl::utf8 {

size_t sequenceLength(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned cp;
    if (c < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and bytes above F4 would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else
        return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

size_t count(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        size_t len = sequenceLength(s, i);
        i += len ? len : 1;
        n += len ? 1 : 0;
    }
    return n;
}

size_t appendValid(std::string& out, std::string_view in, size_t limit) {
    size_t have = limit ? count(out) : 0;
    size_t added = 0;
    for (size_t i = 0; i < in.size();) {
        size_t len = sequenceLength(in, i);
        if (len == 0) {
            ++i;
            continue;
        }
        // Checked after the validity test, so skipped bytes don't use up the limit. With 3 code
        // points in out and limit 5, "abc" adds only "ab".
        if (limit && have + added >= limit) break;
        out.append(in.substr(i, len));
        ++added;
        i += len;
    }
    return added;
}

size_t byteOffset(std::string_view s, size_t n) {
    size_t i = 0;
    while (n > 0 && i < s.size()) {
        size_t len = sequenceLength(s, i);
        // An invalid byte counts as one position here, while count leaves it out.
        i += len ? len : 1;
        --n;
    }
    return i;
}

} // namespace vl::utf8
