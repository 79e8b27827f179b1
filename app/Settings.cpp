#include "app/Settings.h"

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/SceneConfig.h"
#include "platform/sdk/Attribution.h"

namespace vl {

namespace {
// Identifiers are short printable texts; anything else is refused.
bool plausibleId(const std::string& s) {
    if (s.empty() || s.size() > 128) return false;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

void fromEnv(const char* name, std::string& out) {
    if (const char* v = std::getenv(name)) {
        std::string s = v;
        if (plausibleId(s)) out = s;
    }
}
} // namespace

DeploymentSettings DeploymentSettings::parse(const std::string& text, std::string& warning) {
    DeploymentSettings d;
    warning.clear();
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) {
        warning = "settings.json ignored: not a JSON object";
        return d;
    }
    DeploymentSettings read = d;
    const std::pair<const char*, std::string*> keys[] = {
        {"scoreLeaderboardId", &read.scoreLeaderboardId},
        {"surviveTimeLeaderboardId", &read.surviveTimeLeaderboardId},
        {"killCountLeaderboardId", &read.killCountLeaderboardId},
    };
    for (auto& [key, field] : keys) {
        if (!j.contains(key)) continue;
        if (!j[key].is_string() || !plausibleId(j[key].get<std::string>())) {
            warning = std::string("settings.json ignored: \"") + key + "\" must be a short text";
            return d;
        }
        *field = j[key].get<std::string>();
    }
    if (j.contains("attributionKey")) {
        // The message never holds the key: it is a secret even when mistyped.
        if (!j["attributionKey"].is_string() || !isAttributionKey(j["attributionKey"].get<std::string>())) {
            warning = "settings.json ignored: \"attributionKey\" must be 32 upper-case letters and digits";
            return d;
        }
        read.attributionKey = j["attributionKey"].get<std::string>();
    }
    return read;
}

DeploymentSettings DeploymentSettings::load(const std::string& dataDir, std::string& warning) {
    DeploymentSettings d;
    warning.clear();
    if (!dataDir.empty()) {
        std::filesystem::path file = std::filesystem::path(dataDir) / "settings.json";
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            std::string text, error;
            if (!readTextFile(file.string(), text, error, 64 * 1024))
                warning = "settings.json ignored: " + error;
            else
                d = parse(text, warning);
        }
    }
    fromEnv("VORLANCE_SCORE_LEADERBOARD", d.scoreLeaderboardId);
    fromEnv("VORLANCE_SURVIVE_TIME_LEADERBOARD", d.surviveTimeLeaderboardId);
    fromEnv("VORLANCE_KILL_COUNT_LEADERBOARD", d.killCountLeaderboardId);
    if (const char* key = std::getenv("VORLANCE_ATTRIBUTION_KEY"); key && *key) {
        if (isAttributionKey(key))
            d.attributionKey = key;
        else if (warning.empty())
            warning = "VORLANCE_ATTRIBUTION_KEY ignored: it must be 32 upper-case letters and digits";
    }
    return d;
}

} // namespace vl
