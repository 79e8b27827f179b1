/*
 * Fills one struct of defaults from a JSON text and then from environment variables. A single
 * table, keysOf, ties each setting's two names to a kind and to the field it fills; readKey and
 * readEnv are handed the same rows, so both sources share the text rules and the range for
 * seconds. load applies the file first and the environment second, so the later write wins. The
 * two fail differently: one bad value discards the whole file, while a bad variable loses only
 * itself.
 */
#include "app/Settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/JsonDocument.h"
#include "app/SceneConfig.h"
#include "platform/sdk/Attribution.h"
#include "platform/sdk/UrlOpener.h"

namespace vl {

namespace {
// Identifiers are short printable texts; anything else is refused.
bool plausibleId(const std::string& s) {
    if (s.empty() || s.size() > 128) return false;
    // Bytes are read as unsigned so that UTF-8 text passes: as a signed char, 0xC3 would be
    // negative and fall under the 0x20 limit.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// A store identifier ends up in an address: letters, digits, '.', '_' only.
bool plausibleAppId(const std::string& s) {
    if (s.empty() || s.size() > 128) return false;
    for (unsigned char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// A base address: http or https with a host, by the rule every address keeps.
bool plausibleBaseAddress(const std::string& s) {
    static constexpr std::string_view WEB[] = {"https://", "http://"};
    std::string error;
    return mayOpen(s, WEB, error) && s.size() <= 512 && s.back() != '/';
}

// A file named by its whole path, with nothing that could split a line.
bool plausibleFilePath(const std::string& s) {
    if (s.empty() || s.front() != '/' || s.size() > 4096) return false;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// The payload cipher's key text: 32 ASCII letters and digits.
bool plausibleCipherKey(const std::string& s) {
    if (s.size() != 32) return false;
    for (unsigned char c : s) {
        // std::isalnum follows the current C locale and may accept bytes above 0x7f, so those are
        // refused separately. It also needs a non-negative argument, which the unsigned char
        // guarantees.
        if (!std::isalnum(c) || c > 0x7f) return false;
    }
    return true;
}

// The kind picks both the rule and the target pointer in Key: Seconds writes through number, Flag
// through flag, and the others through text. A new text kind needs its own case in textRule and
// textFits, or it falls to the default there and is checked as an AppId.
enum class Kind {
    Id,
    Address,
    OptionalAddress,
    AppId,
    AttributionKey,
    BaseAddress,
    CipherKey,
    FilePath,
    Seconds,
    Flag
};

// One setting: its name in settings.json, its environment variable, and where it goes.
struct Key {
    const char* name;
    const char* env;
    Kind kind;
    std::string* text = nullptr;
    double* number = nullptr;
    bool* flag = nullptr;
};

// The rows point into `d`, so they must not outlive it, and writing through them changes that very
// object. Their order decides which refusal parse reports first and how load's warnings are
// ordered.
std::vector<Key> keysOf(DeploymentSettings& d) {
    return {
        {"scoreLeaderboardId", "VORLANCE_SCORE_LEADERBOARD", Kind::Id, &d.scoreLeaderboardId},
        {"surviveTimeLeaderboardId", "VORLANCE_SURVIVE_TIME_LEADERBOARD", Kind::Id,
         &d.surviveTimeLeaderboardId},
        {"killCountLeaderboardId", "VORLANCE_KILL_COUNT_LEADERBOARD", Kind::Id, &d.killCountLeaderboardId},
        {"socialPageAddress", "VORLANCE_SOCIAL_PAGE", Kind::OptionalAddress, &d.socialPageAddress},
        {"storeWebPrefix", "VORLANCE_STORE_WEB_PREFIX", Kind::Address, &d.storeWebPrefix},
        {"storeAppPrefix", "VORLANCE_STORE_APP_PREFIX", Kind::Address, &d.storeAppPrefix},
        {"appIdentifier", "VORLANCE_APP_ID", Kind::AppId, &d.appIdentifier},
        {"adsApplicationId", "VORLANCE_ADS_APP_ID", Kind::Id, &d.adsApplicationId},
        {"adsInterstitialUnitId", "VORLANCE_ADS_INTERSTITIAL_UNIT", Kind::Id, &d.adsInterstitialUnitId},
        {"adLoadSeconds", "VORLANCE_AD_LOAD_SECONDS", Kind::Seconds, nullptr, &d.adLoadSeconds},
        {"adsEnabled", "VORLANCE_ADS_ENABLED", Kind::Flag, nullptr, nullptr, &d.adsEnabled},
        {"attributionKey", "VORLANCE_ATTRIBUTION_KEY", Kind::AttributionKey, &d.attributionKey},
        {"crossPromotionURL", "VORLANCE_CROSS_PROMOTION_URL", Kind::BaseAddress, &d.crossPromotionURL},
        {"gameServiceURL", "VORLANCE_GAME_SERVICE_URL", Kind::BaseAddress, &d.gameServiceURL},
        {"crossPromotionKey", "VORLANCE_CROSS_PROMOTION_KEY", Kind::CipherKey, &d.crossPromotionKey},
        {"crossPromotionCertificates", "VORLANCE_CROSS_PROMOTION_CERTIFICATES", Kind::FilePath,
         &d.crossPromotionCertificates},
    };
}

// What a text setting must be, as the warning says it.
const char* textRule(Kind kind) {
    switch (kind) {
    case Kind::Id:
        return "must be a short text";
    case Kind::Address:
        return "must be a web or store address";
    case Kind::OptionalAddress:
        return "must be empty or a web address";
    case Kind::AttributionKey:
        // Never the value: a mistyped key is still a secret.
        return "must be 32 upper-case letters and digits";
    case Kind::BaseAddress:
        return "must be an http or https address";
    case Kind::CipherKey:
        return "must be 32 letters and digits";
    case Kind::FilePath:
        return "must be the whole path of a file";
    default:
        return "must be letters, digits, dots and underscores";
    }
}

// Seconds and Flag never arrive here, because readKey and readEnv handle them in their own cases;
// the default is therefore AppId alone.
bool textFits(Kind kind, const std::string& s) {
    std::string error; // the key's own rule is what the caller reports
    switch (kind) {
    case Kind::Id:
        return plausibleId(s);
    case Kind::Address:
        return mayOpen(s, error);
    case Kind::OptionalAddress:
        return s.empty() || mayOpen(s, error);
    case Kind::AttributionKey:
        return isAttributionKey(s);
    case Kind::BaseAddress:
        return plausibleBaseAddress(s);
    case Kind::CipherKey:
        return plausibleCipherKey(s);
    case Kind::FilePath:
        return plausibleFilePath(s);
    default:
        return plausibleAppId(s);
    }
}

// Both ends count, so 0 and 600 pass. The finite check matters for the environment, where strtod
// also accepts "inf" and "nan".
bool secondsInRange(double v) {
    return std::isfinite(v) && v >= 0 && v <= DeploymentSettings::MAX_AD_LOAD_SECONDS;
}

// Reads one key of the file into its field; the reason when its value is refused.
std::string readKey(const nlohmann::json& j, const Key& key) {
    // On a const JSON object, operator[] requires the key to exist, so the caller must check
    // contains first.
    const nlohmann::json& v = j[key.name];
    const std::string why = std::string("\"") + key.name + "\" ";
    switch (key.kind) {
    case Kind::Seconds:
        if (!v.is_number() || !secondsInRange(v.get<double>()))
            return why + "must be a number of seconds from 0 to 600";
        *key.number = v.get<double>();
        return {};
    case Kind::Flag:
        if (!v.is_boolean()) return why + "must be true or false";
        *key.flag = v.get<bool>();
        return {};
    default:
        // The type is tested before the value is taken, since get<std::string> throws on any other
        // type. A key set to null is present but not a string, so it is refused rather than
        // treated as absent.
        if (!v.is_string() || !textFits(key.kind, v.get<std::string>())) return why + textRule(key.kind);
        *key.text = v.get<std::string>();
        return {};
    }
}

// The environment wins over the file; a value it would refuse is left out, and the
// reason (never the value) is given back.
std::string readEnv(const Key& key) {
    const char* v = std::getenv(key.env);
    if (!v) return {};
    const std::string s = v;
    const std::string ignored = std::string(key.env) + " ignored: it ";
    switch (key.kind) {
    case Kind::Seconds: {
        char* end = nullptr;
        const double seconds = std::strtod(s.c_str(), &end);
        // The whole text must be the number: "2.5" passes, while "2s" leaves `end` at the "s" and
        // is refused. An empty text needs its own test, because there `end` already stands on the
        // terminator and the result is 0, which is in range.
        if (s.empty() || !end || *end != '\0' || !secondsInRange(seconds))
            return ignored + "must be a number of seconds from 0 to 600";
        *key.number = seconds;
        return {};
    }
    case Kind::Flag:
        // Only these four spellings count: "TRUE" is refused, and so is an empty variable, which
        // for a text setting would be skipped silently.
        if (s == "1" || s == "true")
            *key.flag = true;
        else if (s == "0" || s == "false")
            *key.flag = false;
        else
            return ignored + "must be true or false";
        return {};
    default:
        // An empty variable is not a setting: an unset social page is the default anyway.
        if (s.empty()) return {};
        if (!textFits(key.kind, s)) return ignored + textRule(key.kind);
        *key.text = s;
        return {};
    }
}
} // namespace

DeploymentSettings DeploymentSettings::parse(const std::string& text, std::string& error) {
    DeploymentSettings d;
    error.clear();
    std::string why;
    const std::optional<nlohmann::json> document = parseJsonDocument(text, why);
    if (!document) {
        error = "settings.json ignored: " + why;
        return d;
    }
    const nlohmann::json& j = *document;
    if (!j.is_object()) {
        error = "settings.json ignored: not a JSON object";
        return d;
    }
    // Values go into a copy, so a refusal halfway leaves `d` at its defaults. With adLoadSeconds 5
    // accepted and adsEnabled "yes" then refused, the caller gets 2 seconds, not 5.
    DeploymentSettings read = d;
    for (const Key& key : keysOf(read)) {
        // An absent key keeps its default, and a name outside the table is never looked at.
        if (!j.contains(key.name)) continue;
        const std::string refused = readKey(j, key);
        if (!refused.empty()) {
            error = "settings.json ignored: " + refused;
            return d;
        }
    }
    return read;
}

DeploymentSettings DeploymentSettings::load(const std::string& dataDir, std::string& error) {
    DeploymentSettings d;
    error.clear();
    if (!dataDir.empty()) {
        std::filesystem::path file = std::filesystem::path(dataDir) / "settings.json";
        std::error_code ec;
        // With an error code passed, exists does not throw; a path that cannot be examined gives
        // false and counts as a missing file.
        if (std::filesystem::exists(file, ec)) {
            std::string text, reason;
            if (!readTextFile(file.string(), text, reason, 64 * 1024))
                error = "settings.json ignored: " + reason;
            else
                d = parse(text, error);
        }
    }
    // This runs even when the file was refused, so variables still apply over the defaults. It
    // must follow parse, which replaces `d` and clears `error`; the refusals here are appended,
    // separated by "; ".
    for (const Key& key : keysOf(d)) {
        const std::string refused = readEnv(key);
        if (!refused.empty()) error += (error.empty() ? "" : "; ") + refused;
    }
    return d;
}

} // namespace vl
