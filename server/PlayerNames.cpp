/*
 * Turns typed bytes into a name fit to keep, or into one reason for refusal. checkPlayerName
 * decodes the whole input to code points, trims spaces from both ends, then encodes the rest again
 * while refusing what cannot be shown. Working on code points rather than bytes lets a two-byte
 * letter count once towards the length limit. isValidUtf8 runs the same strict decoder and drops
 * its result.
 */
#include "server/PlayerNames.h"

#include <cstdint>
#include <vector>

namespace vl::server {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool decodeUtf8(std::string_view s, std::vector<char32_t>& out) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        // The smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80, so it is
        // refused as overlong.
        char32_t least = 0;
        if (b0 < 0x80) {
            cp = b0;
            n = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            n = 2;
            least = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            n = 3;
            least = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            n = 4;
            least = 0x10000;
        } else {
            return false;
        }
        // Must come before the loop below, which would otherwise read past the end when the text
        // stops in the middle of a sequence.
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += n;
    }
    return true;
}

// Overlaps isUnprintable: a tab or U+2028 is trimmed at either end of a name but refused inside
// it.
bool isSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Control, format (invisible, direction-changing) and non-characters: none reads as a name.
bool isUnprintable(char32_t c) {
    // The 0xFFFE mask catches the last two code points of every plane: 0x1FFFE & 0xFFFE is 0xFFFE.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE ||
           (c >= 0xE0000 && c <= 0xE007F);
}

// Does no range checks of its own, so it relies on code points that decodeUtf8 has passed. 0xE9
// becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

bool isValidUtf8(std::string_view text) {
    std::vector<char32_t> ignored;
    return decodeUtf8(text, ignored);
}

NameCheck checkPlayerName(std::string_view typed) {
    std::vector<char32_t> cps;
    if (!decodeUtf8(typed, cps)) return {{}, "the name is not valid UTF-8"};
    std::size_t first = 0;
    std::size_t last = cps.size();
    while (first < last && isSpace(cps[first]))
        ++first;
    while (last > first && isSpace(cps[last - 1]))
        --last;
    if (first == last) return {{}, "the name is empty"};
    std::string name;
    for (std::size_t i = first; i < last; ++i) {
        if (isUnprintable(cps[i])) return {{}, "the name has characters that cannot be shown"};
        appendUtf8(name, cps[i]);
    }
    // Counts after trimming, so outer spaces cost nothing while inner ones do.
    if (last - first > MAX_NAME_CODE_POINTS) return {{}, "the name is longer than 16 characters"};
    return {name, {}};
}

} // namespace vl::server
