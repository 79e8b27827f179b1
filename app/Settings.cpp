#include "app/Settings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/SceneConfig.h"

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

// A base address: http or https with a host, nothing that could split a line.
bool plausibleAddress(const std::string& s) {
    const bool web = s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
    if (!web || s.size() > 512 || s.back() == '/' || s.find("://") + 3 == s.size()) return false;
    for (unsigned char c : s) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

// The payload cipher's key text: 32 ASCII letters and digits.
bool plausibleKey(const std::string& s) {
    if (s.size() != 32) return false;
    for (unsigned char c : s) {
        if (!std::isalnum(c) || c > 0x7f) return false;
    }
    return true;
}

using Check = bool (*)(const std::string&);

// False when the variable holds a value the check refuses (it is then ignored).
bool fromEnv(const char* name, std::string& out, Check check = plausibleId) {
    if (const char* v = std::getenv(name); v && *v) {
        std::string s = v;
        if (!check(s)) return false;
        out = s;
    }
    return true;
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
    struct Key {
        const char* name;
        std::string* field;
        Check check;
        const char* must; // what the warning says the value must be
    };
    const Key keys[] = {
        {"scoreLeaderboardId", &read.scoreLeaderboardId, plausibleId, "a short text"},
        {"surviveTimeLeaderboardId", &read.surviveTimeLeaderboardId, plausibleId, "a short text"},
        {"killCountLeaderboardId", &read.killCountLeaderboardId, plausibleId, "a short text"},
        {"crossPromotionURL", &read.crossPromotionURL, plausibleAddress, "an http or https address"},
        {"crossPromotionKey", &read.crossPromotionKey, plausibleKey, "32 letters and digits"},
        {"appIdentifier", &read.appIdentifier, plausibleId, "a short text"},
    };
    for (const Key& key : keys) {
        if (!j.contains(key.name)) continue;
        // The value itself is never quoted: one of these is a key.
        if (!j[key.name].is_string() || !key.check(j[key.name].get<std::string>())) {
            warning = std::string("settings.json ignored: \"") + key.name + "\" must be " + key.must;
            return d;
        }
        *key.field = j[key.name].get<std::string>();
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
    fromEnv("VORLANCE_APP_ID", d.appIdentifier);
    auto refuse = [&warning](const char* why) {
        warning += (warning.empty() ? "" : "; ") + std::string(why);
    };
    if (!fromEnv("VORLANCE_CROSS_PROMOTION_URL", d.crossPromotionURL, plausibleAddress))
        refuse("VORLANCE_CROSS_PROMOTION_URL ignored: it must be an http or https address");
    if (!fromEnv("VORLANCE_CROSS_PROMOTION_KEY", d.crossPromotionKey, plausibleKey))
        refuse("VORLANCE_CROSS_PROMOTION_KEY ignored: it must be 32 letters and digits");
    return d;
}

} // namespace vl
