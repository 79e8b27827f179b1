// Any text as settings.json: the identifiers that come out are short printable texts,
// an attribution key has its one shape, a refused file leaves the defaults and says so,
// and nothing crashes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/Settings.h"
#include "platform/sdk/Attribution.h"

namespace {
void require(bool holds) {
    if (!holds) __builtin_trap();
}
bool plausible(const std::string& s) {
    if (s.empty() || s.size() > 128) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string warning;
    const vl::DeploymentSettings d = vl::DeploymentSettings::parse(text, warning);
    require(plausible(d.scoreLeaderboardId) && plausible(d.surviveTimeLeaderboardId) &&
            plausible(d.killCountLeaderboardId));
    require(d.attributionKey.empty() || vl::isAttributionKey(d.attributionKey));
    // The cross-promotion service: absent, or an http(s) base address and a key of
    // 32 letters and digits.
    require(d.crossPromotionURL.empty() ||
            (plausible(d.crossPromotionURL) && (d.crossPromotionURL.rfind("http://", 0) == 0 ||
                                                d.crossPromotionURL.rfind("https://", 0) == 0)));
    require(d.crossPromotionKey.empty() || d.crossPromotionKey.size() == 32);
    for (unsigned char c : d.crossPromotionKey)
        require((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (!warning.empty()) {
        const vl::DeploymentSettings defaults;
        require(d.scoreLeaderboardId == defaults.scoreLeaderboardId &&
                d.surviveTimeLeaderboardId == defaults.surviveTimeLeaderboardId &&
                d.killCountLeaderboardId == defaults.killCountLeaderboardId && d.attributionKey.empty() &&
                d.crossPromotionURL.empty() && d.crossPromotionKey.empty());
        require(warning.find('\n') == std::string::npos);
    }
    return 0;
}
