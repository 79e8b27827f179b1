// Any bytes as a notification sent from outside: an accepted one is within the limit,
// its title and body and the compact text of its additional data hold no line break
// (they are written to the log, one line each), and as the log writes them they hold
// none that Unicode knows either; written back as JSON it reads the same; a refused
// one gets a one-line reason. Nothing crashes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/Log.h"
#include "platform/sdk/NotificationFolder.h"

namespace {
void require(bool holds) {
    if (!holds) __builtin_trap();
}
bool oneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }
// NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR and RIGHT-TO-LEFT OVERRIDE, as the log has them.
bool oneLineAsLogged(const std::string& s) {
    std::string scratch;
    const std::string_view logged = vl::Log::safeText(s, scratch);
    for (std::string_view raw : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAE"})
        if (logged.find(raw) != std::string_view::npos) return false;
    return logged.find_first_of("\r\n") == std::string_view::npos;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vl::PushNotification n;
    std::string error;
    if (!vl::NotificationFolder::parse(bytes, n, error)) {
        require(!error.empty() && oneLine(error));
        return 0;
    }
    require(error.empty() && size <= vl::NotificationFolder::MAX_BYTES);
    require(oneLine(n.title) && oneLine(n.body));
    require(oneLineAsLogged(n.title) && oneLineAsLogged(n.body));
    nlohmann::json again = nlohmann::json::object();
    if (!n.title.empty()) again["title"] = n.title;
    if (!n.body.empty()) again["body"] = n.body;
    if (n.additionalData) {
        require(n.additionalData->is_object());
        const std::string compact =
            n.additionalData->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        require(oneLine(compact) && oneLineAsLogged(compact));
        again["additionalData"] = *n.additionalData;
    }
    vl::PushNotification back;
    const std::string text = again.dump();
    if (text.size() <= vl::NotificationFolder::MAX_BYTES) {
        require(vl::NotificationFolder::parse(text, back, error));
        require(back.title == n.title && back.body == n.body && back.additionalData == n.additionalData);
    }
    return 0;
}
