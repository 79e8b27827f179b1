#include "platform/sdk/UrlOpener.h"

#include "platform/engine/Log.h"

namespace vl {

namespace {
constexpr size_t kMaxAddressLength = 2048;
constexpr std::string_view kSchemes[] = {"https://", "http://", "market://"};
constexpr const char* kOtherScheme = "not an address of an allowed kind";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}
} // namespace

const char* refusalOf(std::string_view address) {
    const char* why = refusalOf(address, kSchemes);
    return why == kOtherScheme ? "not a web or store address" : why;
}

const char* addressBytesRefusal(std::string_view address) {
    if (address.empty()) return "empty";
    if (address.size() > kMaxAddressLength) return "too long";
    if (address.front() == '-') return "starts with '-'";
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f) return "holds a space or a control character";
    }
    for (unsigned char c : address) {
        if (c >= 0x80) return "holds a byte outside printable ASCII";
    }
    return nullptr;
}

const char* refusalOf(std::string_view address, std::span<const std::string_view> schemes) {
    if (const char* why = addressBytesRefusal(address)) return why;
    for (std::string_view scheme : schemes) {
        if (!startsWith(address, scheme) || address.size() == scheme.size()) continue;
        if (scheme == "https://" || scheme == "http://") {
            // "https:///etc/passwd" names no host: an opener may take it for a file.
            std::string_view host = address.substr(scheme.size());
            host = host.substr(0, host.find_first_of("/?#"));
            if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
            if (host.empty() || host.front() == ':') return "names no host";
        }
        return nullptr;
    }
    return kOtherScheme;
}

std::string folderAddress(std::string_view absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolutePath) {
        if (isUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

void UrlOpener::open(std::string_view address) {
    if (const char* why = refusalOf(address)) {
        // The address itself stays out of the log: it may come from outside.
        Log::warning(std::string("address not opened: ") + why);
        return;
    }
    openChecked(std::string(address));
}

void UrlOpener::openFolder(std::string_view absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/' || absolutePath.size() > kMaxAddressLength) {
        Log::warning("folder not opened: not an absolute path");
        return;
    }
    openChecked(folderAddress(absolutePath));
}

} // namespace vl
