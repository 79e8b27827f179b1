#include "platform/sdk/DesktopTelemetry.h"

#include "platform/engine/Log.h"
#include "platform/sdk/Services.h"

namespace vl {

namespace {
std::string checkedLink(const std::string& address) {
    if (address.empty()) return {};
    // The address comes from whatever page was clicked: only the reason is logged.
    if (std::string error; !appLinkAllowed(address, error)) {
        Log::warning("app link ignored: " + error);
        return {};
    }
    return address;
}
} // namespace

DesktopTelemetry::DesktopTelemetry(const std::string& dataDir, const std::string& appLink,
                                   const std::string& attributionKey)
    : social(std::make_unique<DesktopSocialNetwork>(checkedLink(appLink))) {
    if (!attributionKey.empty()) attribution = std::make_unique<DesktopAttribution>();
#ifdef __EMSCRIPTEN__
    // A page has no threads, and nothing outside it drops notifications in its folder.
    if (!dataDir.empty())
        push = std::make_unique<DesktopPushClient>(dataDir, DesktopPushClient::Options{.watch = false});
#else
    if (!dataDir.empty()) push = std::make_unique<DesktopPushClient>(dataDir);
#endif
    Services::setSocial(social.get());
    Services::setAttribution(attribution.get());
    Services::setPush(push.get());
}

DesktopTelemetry::~DesktopTelemetry() {
    Services::setPush(nullptr);
    Services::setAttribution(nullptr);
    Services::setSocial(nullptr);
}

void DesktopTelemetry::poll() {
    social->poll();
    if (push) push->poll();
}

} // namespace vl
