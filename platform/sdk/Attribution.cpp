/*
 * Checks the form of attribution keys and hands out the desktop and recording clients.
 */
#include "platform/sdk/Attribution.h"

namespace vl {

bool isAttributionKey(std::string_view key) {
    if (key.size() != 32) return false;
    for (char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

AttributionClient* DesktopAttribution::client(const std::string& apiKey) {
    if (!isAttributionKey(apiKey)) return nullptr;
    // Made on the first well-formed key and shared by later ones, so connects() counts them
    // together.
    if (!client_) client_ = std::make_unique<Client>();
    return client_.get();
}

AttributionClient* RecordingAttribution::client(const std::string& apiKey) {
    calls.push_back("client " + apiKey);
    return &client_;
}

} // namespace vl
