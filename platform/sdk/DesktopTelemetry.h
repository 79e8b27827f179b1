#pragma once

#include <memory>
#include <string>

#include "platform/sdk/Attribution.h"
#include "platform/sdk/DesktopPushClient.h"
#include "platform/sdk/DesktopSocialNetwork.h"

namespace vl {

// The social network, the install attribution and the push client of the desktop,
// registered with Services for as long as this lives.
class DesktopTelemetry {
public:
    // `appLink`: a link appLinkAllowed() refuses is logged without its address and dropped.
    // No attribution without a key, no notifications from outside without a data folder.
    DesktopTelemetry(const std::string& dataDir, const std::string& appLink,
                     const std::string& attributionKey);
    ~DesktopTelemetry();
    DesktopTelemetry(const DesktopTelemetry&) = delete;
    DesktopTelemetry& operator=(const DesktopTelemetry&) = delete;

    // Once a frame, before the scene's: the answers and notifications that arrived.
    void poll();

    std::unique_ptr<DesktopSocialNetwork> social;
    std::unique_ptr<DesktopAttribution> attribution;
    std::unique_ptr<DesktopPushClient> push;
};

} // namespace vl
