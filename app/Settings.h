#pragma once

#include <string>

namespace vl {

// Deployment settings: identifiers of outside services. They come from
// <data dir>/settings.json and the environment (which wins), never from the source,
// and are never written to the log.
struct DeploymentSettings {
    std::string scoreLeaderboardId = "vorlance.score";
    std::string surviveTimeLeaderboardId = "vorlance.survive_time";
    std::string killCountLeaderboardId = "vorlance.kill_count";
    // The cross-promotion service: its base address (http or https, no trailing slash),
    // the payload cipher's key text (32 letters and digits) and this app's identifier.
    // Without an address and a key the cross-promotion is off.
    std::string crossPromotionURL;
    std::string crossPromotionKey;
    std::string appIdentifier = "org.vorlance.game";

    // A missing file leaves the defaults; a bad one is reported in `warning` and
    // ignored as a whole.
    static DeploymentSettings load(const std::string& dataDir, std::string& warning);
    // The values of one settings.json text over the defaults, without the environment;
    // a bad text leaves the defaults and says why in `warning`.
    static DeploymentSettings parse(const std::string& text, std::string& warning);
};

} // namespace vl
