/*
 * Cuts a text into lines and keeps, in order and with repeats, those fit to serve as names.
 */
#include "app/NickNames.h"

#include "platform/ui/Utf8.h"

namespace vl {

namespace {
bool printable(std::string_view name) {
    for (size_t i = 0; i < name.size();) {
        const size_t n = utf8::sequenceLength(name, i);
        if (n == 0) return false;
        const auto c = static_cast<unsigned char>(name[i]);
        // Control characters are single bytes here; longer sequences pass once their length is
        // known.
        if (n == 1 && (c < 0x20 || c == 0x7f)) return false;
        i += n;
    }
    return true;
}
} // namespace

std::vector<std::string> parseNickNames(std::string_view text) {
    std::vector<std::string> names;
    size_t begin = 0;
    while (begin <= text.size()) {
        // Either character ends a line, so "a\r\nb" yields an empty line between the names, which
        // the test below drops.
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.size() <= MAX_NICK_NAME_BYTES && printable(line)) names.emplace_back(line);
        begin = end + 1;
    }
    return names;
}

} // namespace vl
