// Any bytes as nickNames.txt: every name that comes out is a non-empty line of
// printable UTF-8 within the limit, found in the text in the same order, and the names
// read back one a line give the same list.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/NickNames.h"
#include "platform/ui/Utf8.h"

namespace {
void require(bool holds) {
    if (!holds) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto names = vl::parseNickNames(text);
    std::string joined;
    size_t from = 0;
    for (const std::string& name : names) {
        require(!name.empty() && name.size() <= vl::MAX_NICK_NAME_BYTES);
        require(name.find_first_of("\r\n") == std::string::npos);
        for (size_t i = 0; i < name.size();) {
            const size_t n = vl::utf8::sequenceLength(name, i);
            require(n > 0 && (n > 1 || static_cast<unsigned char>(name[i]) >= 0x20));
            i += n;
        }
        const size_t at = text.find(name, from);
        require(at != std::string::npos);
        from = at + name.size();
        joined += name + "\n";
    }
    require(vl::parseNickNames(joined) == names);
    return 0;
}
