#include "platform/sdk/UrlOpener.h"

#include "platform/engine/Log.h"

namespace vl {

namespace {
constexpr size_t MAX_ADDRESS_LENGTH = 2048;
constexpr std::string_view SCHEMES[] = {"https://", "http://", "market://"};
// Doubles as a marker: the two-argument mayOpen() compares `error` with this text to put its own
// wording in place.
constexpr std::string_view OTHER_SCHEME = "not an address of an allowed kind";

bool refuse(std::string& error, std::string_view why) {
    error = why;
    return false;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}
} // namespace

bool mayOpen(std::string_view address, std::string& error) {
    if (mayOpen(address, SCHEMES, error)) return true;
    if (error == OTHER_SCHEME) error = "not a web or store address";
    return false;
}

bool addressBytesAllowed(std::string_view address, std::string& error) {
    if (address.empty()) return refuse(error, "empty");
    if (address.size() > MAX_ADDRESS_LENGTH) return refuse(error, "too long");
    if (address.front() == '-') return refuse(error, "starts with '-'");
    // The byte must be unsigned: where char is signed, 0xC3 would be negative and be refused here
    // as a control character.
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f) return refuse(error, "holds a space or a control character");
    }
    for (unsigned char c : address) {
        if (c >= 0x80) return refuse(error, "holds a byte outside printable ASCII");
    }
    return true;
}

bool mayOpen(std::string_view address, std::span<const std::string_view> schemes, std::string& error) {
    if (!addressBytesAllowed(address, error)) return false;
    for (std::string_view scheme : schemes) {
        if (!startsWith(address, scheme) || address.size() == scheme.size()) continue;
        if (scheme == "https://" || scheme == "http://") {
            // "https:///etc/passwd" names no host: an opener may take it for a file.
            std::string_view host = address.substr(scheme.size());
            host = host.substr(0, host.find_first_of("/?#"));
            if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
            if (host.empty() || host.front() == ':') return refuse(error, "names no host");
        }
        return true;
    }
    return refuse(error, OTHER_SCHEME);
}

std::string folderAddress(std::string_view absolutePath) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolutePath) {
        if (isUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            // High half first: a space (0x20) becomes "%20".
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
    return out;
}

void UrlOpener::open(std::string_view address) {
    if (std::string error; !mayOpen(address, error)) {
        // The address itself stays out of the log: it may come from outside.
        Log::warning("address not opened: " + error);
        return;
    }
    openChecked(std::string(address));
}

void UrlOpener::openFolder(std::string_view absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/' || absolutePath.size() > MAX_ADDRESS_LENGTH) {
        Log::warning("folder not opened: not an absolute path");
        return;
    }
    openChecked(folderAddress(absolutePath));
}

} // namespace vl
