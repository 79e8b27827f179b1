/*
 * Checks how deployment settings are put together: built-in defaults, then settings.json in a data
 * folder, then environment variables, with a later source winning over an earlier one. Each case
 * writes a file or sets variables, runs the static load on the folder, and compares the returned
 * fields and the warning text. The two sources fail differently: a bad value in the file discards
 * the whole file, while a bad variable is dropped alone and leaves what was there before. The
 * cases share the process environment and one temporary path, so each must clear its variables and
 * let its folder go before the next begins.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Settings.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {
// Owns a scratch folder for one case and deletes it with its contents at scope end. The name
// depends on the process id alone, so all instances in one run use the same path. Two alive at
// once would share settings.json, and the first to be destroyed would remove it for both.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("vl-settings-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    // Replaces any earlier file, since opening an ofstream this way truncates. The stream is a
    // temporary that closes at the end of the statement, so the text is on disk before a following
    // load reads it.
    void write(const std::string& text) { std::ofstream(path / "settings.json") << text; }
};
} // namespace

TEST(DeploymentSettings, DefaultsThenFileThenEnvironment) {
    TempDir dir;
    std::string warning;
    // The folder exists but holds no settings.json yet, which counts as normal: defaults and no
    // warning.
    DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
    EXPECT_TRUE(warning.empty());
    EXPECT_EQ(d.scoreLeaderboardId, "vorlance.score");

    // Leaves the survive-time key out on purpose, to show that a key missing from the file keeps
    // its default while its neighbours change.
    dir.write(R"({"scoreLeaderboardId": "board-a", "killCountLeaderboardId": "board-k"})");
    d = DeploymentSettings::load(dir.path.string(), warning);
    EXPECT_EQ(d.scoreLeaderboardId, "board-a");
    EXPECT_EQ(d.killCountLeaderboardId, "board-k");
    EXPECT_EQ(d.surviveTimeLeaderboardId, "vorlance.survive_time");

    // The file still says "board-a" for this field, so reading "from-env" proves that the variable
    // beats the file and not just the default.
    setenv("VORLANCE_SCORE_LEADERBOARD", "from-env", 1);
    d = DeploymentSettings::load(dir.path.string(), warning);
    unsetenv("VORLANCE_SCORE_LEADERBOARD");
    EXPECT_EQ(d.scoreLeaderboardId, "from-env");
}

TEST(DeploymentSettings, ABadFileIsIgnoredWholeWithAWarning) {
    // Four ways to be bad: a top level that is not an object, broken syntax, a number where text
    // is needed, and an empty identifier after a good one. In the last, "ok" must not survive,
    // which shows that values are not kept one by one as they are read.
    const char* bad[] = {"[1, 2]", "{ nope", R"({"scoreLeaderboardId": 5})",
                         R"({"scoreLeaderboardId": "ok", "killCountLeaderboardId": ""})"};
    for (const char* text : bad) {
        TempDir dir;
        dir.write(text);
        std::string warning;
        DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_FALSE(warning.empty()) << text;
        EXPECT_EQ(d.scoreLeaderboardId, "vorlance.score") << text;
        EXPECT_EQ(d.killCountLeaderboardId, "vorlance.kill_count") << text;
    }
}

// A NUL, raw or as \u0000 in a text, and text after the document: the whole file is
// ignored, the warning says why.
TEST(DeploymentSettings, ANulOrTextAfterTheDocumentIgnoresTheFile) {
    using namespace std::string_literals;
    // This document is 33 bytes long, so whatever is appended starts at byte 34 counted from one,
    // the position the expected warnings give. Changing the text means changing those numbers. The
    // s suffix on the NUL case matters too: a plain literal would end at the NUL and append
    // nothing.
    const std::string good = R"({"scoreLeaderboardId": "board-a"})";
    struct Case {
        std::string text, warning;
    } cases[] = {
        {good + "\0garbage"s, "settings.json ignored: holds a NUL byte (at byte 34)"},
        {good + "{}", "settings.json ignored: has text after the JSON document (at byte 34)"},
        {R"({"scoreLeaderboardId": "board-a\u0000junk"})",
         "settings.json ignored: \"scoreLeaderboardId\" holds a NUL character"},
        {R"({"x\u0000": 1, "scoreLeaderboardId": "board-a"})",
         "settings.json ignored: \"x\" holds a NUL character"},
        {good + "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        TempDir dir;
        dir.write(c.text);
        std::string warning;
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_EQ(warning, c.warning);
        // An empty expected warning doubles as the mark of an accepted file. Only the case with a
        // trailing newline has it, so white space after the document is allowed where "{}" is not.
        EXPECT_EQ(d.scoreLeaderboardId, c.warning.empty() ? "board-a" : "vorlance.score");
    }
}

TEST(DeploymentSettings, TheServicesPagesAndAdvertisingFromTheFileAndTheEnvironment) {
    TempDir dir;
    std::string warning;
    DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
    EXPECT_EQ(d.socialPageAddress, "") << "no social page unless one is set up";
    EXPECT_EQ(d.storeWebPrefix, "https://play.google.com/store/apps/details?id=");
    EXPECT_EQ(d.storeAppPrefix, "market://details?id=");
    EXPECT_EQ(d.appIdentifier, "");
    EXPECT_TRUE(d.adsEnabled);
    EXPECT_EQ(d.adLoadSeconds, 2);

    dir.write(R"({"socialPageAddress": "https://social.example/vorlance", "appIdentifier": "io.vorlance.game",
                  "adsApplicationId": "ads-app", "adsInterstitialUnitId": "ads-unit",
                  "adLoadSeconds": 0.5, "adsEnabled": false})");
    d = DeploymentSettings::load(dir.path.string(), warning);
    EXPECT_TRUE(warning.empty()) << warning;
    EXPECT_EQ(d.socialPageAddress, "https://social.example/vorlance");
    EXPECT_EQ(d.appIdentifier, "io.vorlance.game");
    EXPECT_EQ(d.adsApplicationId, "ads-app");
    EXPECT_EQ(d.adsInterstitialUnitId, "ads-unit");
    // Exact comparison works here because 0.5, like 3.5 further down, has an exact binary form; a
    // value such as 0.1 could fail if the field and the literal differ in precision.
    EXPECT_EQ(d.adLoadSeconds, 0.5);
    EXPECT_FALSE(d.adsEnabled);

    struct Env {
        const char* name;
        const char* value;
    } env[] = {{"VORLANCE_SOCIAL_PAGE", "https://social.example/other"},
               {"VORLANCE_APP_ID", "io.vorlance.env"},
               {"VORLANCE_AD_LOAD_SECONDS", "3.5"},
               {"VORLANCE_ADS_ENABLED", "1"},
               {"VORLANCE_STORE_WEB_PREFIX", "not an address"}};
    // The file from the previous step stays in place, so these variables must override its values,
    // including turning adsEnabled from false back to true. The malformed store prefix has no
    // value in the file, so refusing it shows the default again.
    for (const Env& e : env)
        setenv(e.name, e.value, 1);
    d = DeploymentSettings::load(dir.path.string(), warning);
    for (const Env& e : env)
        unsetenv(e.name);
    EXPECT_EQ(d.socialPageAddress, "https://social.example/other");
    EXPECT_EQ(d.appIdentifier, "io.vorlance.env");
    EXPECT_EQ(d.adLoadSeconds, 3.5);
    EXPECT_TRUE(d.adsEnabled);
    EXPECT_EQ(d.storeWebPrefix, "https://play.google.com/store/apps/details?id=")
        << "a refused value is left out";
}

TEST(DeploymentSettings, ABadServiceValueIsNamedButNeverRepeated) {
    // The forbidden text is looked for as a plain substring. A reworded warning that mentions a
    // limit containing the same digits, such as "12" or "601", would therefore fail even though it
    // quotes nothing.
    struct Case {
        const char* json;
        const char* key;
        const char* secret; // must not reach the warning
    } cases[] = {
        {R"j({"socialPageAddress": "javascript:alert(1)"})j", "socialPageAddress", "javascript"},
        {R"({"socialPageAddress": "-https://x.example"})", "socialPageAddress", "x.example"},
        {R"({"socialPageAddress": "https:///x.example"})", "socialPageAddress", "x.example"},
        {R"({"socialPageAddress": "https://x.example/\u202Eexe"})", "socialPageAddress", "x.example"},
        {R"({"storeWebPrefix": ""})", "storeWebPrefix", ""},
        {R"({"appIdentifier": "io.vorlance game"})", "appIdentifier", "vorlance game"},
        {R"({"appIdentifier": "io.x&id=evil"})", "appIdentifier", "evil"},
        {R"({"adsApplicationId": 12})", "adsApplicationId", "12"},
        {R"({"adLoadSeconds": -1})", "adLoadSeconds", "-1"},
        {R"({"adLoadSeconds": 601})", "adLoadSeconds", "601"},
        {R"({"adLoadSeconds": "2"})", "adLoadSeconds", "\"2\""},
        {R"({"adsEnabled": "no"})", "adsEnabled", "\"no\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        TempDir dir;
        // Splices a good member in front of the bad one: json + 1 skips the opening brace, so
        // {"adLoadSeconds": 601} becomes {"appIdentifier": "io.kept.before", "adLoadSeconds":
        // 601}. The good identifier must then be lost with the rest. In the cases that test
        // appIdentifier itself the key appears twice, and the earlier good value must not hide the
        // bad one.
        dir.write(std::string(R"({"appIdentifier": "io.kept.before", )") + (c.json + 1));
        std::string warning;
        DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_NE(warning.find(std::string("\"") + c.key + "\""), std::string::npos) << warning;
        // Searching for an empty string succeeds at position 0 in any text, so the check has
        // meaning only when there is something to look for.
        if (*c.secret) {
            EXPECT_EQ(warning.find(c.secret), std::string::npos) << warning;
        }
        EXPECT_EQ(d.appIdentifier, "") << "the whole file is ignored";
        EXPECT_TRUE(d.adsEnabled);
    }
}

// The attribution key is a secret: taken only in its one shape, from the file or the
// environment (which wins), and never repeated in a warning, even when mistyped.
TEST(DeploymentSettings, TheAttributionKeyIsTakenOnlyWellFormedAndNeverRepeated) {
    // Both samples are 32 digits and capitals, the second being the first reversed, so a result
    // shows which source it came from. The refused file values each break one rule: lower-case
    // letters, a 33rd character, or a number instead of text.
    const std::string key = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    const std::string other = "VUTSRQPONMLKJIHGFEDCBA9876543210";
    struct Case {
        std::string file;
        const char* env;
        std::string taken;
        bool warned;
    } cases[] = {
        {"{}", nullptr, "", false},
        {R"({"attributionKey": ")" + key + "\"}", nullptr, key, false},
        {R"({"attributionKey": ")" + key + "\"}", other.c_str(), other, false},
        {"{}", other.c_str(), other, false},
        {R"({"attributionKey": "0123456789abcdefghijklmnopqrstuv"})", nullptr, "", true},
        {R"({"attributionKey": ")" + key + "X\"}", nullptr, "", true},
        {R"({"attributionKey": 5})", nullptr, "", true},
        // The environment's refused value is left out, with a warning naming the variable.
        {R"({"attributionKey": ")" + key + "\"}", "not-a-key-but-a-secret", key, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.env ? std::string(" + env ") + c.env : ""));
        TempDir dir;
        dir.write(c.file);
        // A null env means the variable stays unset, as setenv needs a real string. The unsetenv
        // after the load runs in either case, since removing an absent variable does no harm.
        if (c.env) setenv("VORLANCE_ATTRIBUTION_KEY", c.env, 1);
        std::string warning;
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        unsetenv("VORLANCE_ATTRIBUTION_KEY");
        EXPECT_EQ(d.attributionKey, c.taken);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        // Searches for the opening characters of the samples rather than whole values, so a
        // warning that quotes only a shortened key is caught as well.
        for (const char* secret : {"0123456789", "abcdefghij", "not-a-key"}) {
            EXPECT_EQ(warning.find(secret), std::string::npos) << warning;
        }
    }
}

// The cross-promotion service's address and key: read from the file and the
// environment like the identifiers, refused whole when malformed, and never quoted in
// a warning (one of them is a key).
TEST(DeploymentSettings, TheCrossPromotionServiceIsSetOrRefused) {
    const std::string key = "Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4f";
    {
        // The inner block removes this folder before the loop below makes its own at the same
        // path.
        TempDir dir;
        dir.write(R"({"crossPromotionURL": "https://promo.example", "crossPromotionKey": ")" + key +
                  R"(", "appIdentifier": "org.example.arena",)" +
                  R"( "crossPromotionCertificates": "/etc/vorlance/promo-authority.pem"})");
        std::string warning;
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_TRUE(warning.empty()) << warning;
        EXPECT_EQ(d.crossPromotionURL, "https://promo.example");
        EXPECT_EQ(d.crossPromotionKey, key);
        EXPECT_EQ(d.appIdentifier, "org.example.arena");
        EXPECT_EQ(d.crossPromotionCertificates, "/etc/vorlance/promo-authority.pem");
    }
    struct Bad {
        std::string member, value;
    };
    // The key cases separate length from alphabet: 31 and 33 characters fail on length, while 31
    // plus "-" and 30 plus a two-byte UTF-8 letter are both 32 bytes long and fail on their
    // characters. The certificate cases refuse a relative path and a control character.
    const Bad bad[] = {
        {"crossPromotionURL", "ftp://promo.example"},
        {"crossPromotionURL", "https://promo.example/"},
        {"crossPromotionURL", "https://"},
        {"crossPromotionURL", "https://a b"},
        {"crossPromotionURL", "https:///promo"},
        {"crossPromotionURL", "https://pr\xC3\xB6mo.example"},
        {"crossPromotionKey", key.substr(0, 31)},
        {"crossPromotionKey", key + "x"},
        {"crossPromotionKey", key.substr(0, 31) + "-"},
        {"crossPromotionKey", key.substr(0, 30) + "\xC3\xA9"},
        {"crossPromotionCertificates", "authority.pem"},
        {"crossPromotionCertificates", "/ca\\u001b.pem"},
    };
    for (const Bad& b : bad) {
        TempDir dir;
        dir.write(R"({")" + b.member + R"(": ")" + b.value + R"("})");
        std::string warning;
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_NE(warning.find(b.member), std::string::npos) << b.value;
        EXPECT_EQ(warning.find(b.value), std::string::npos) << "the value is not quoted";
        EXPECT_TRUE(d.crossPromotionURL.empty() && d.crossPromotionKey.empty() &&
                    d.crossPromotionCertificates.empty())
            << b.value;
    }
    // The environment wins; a malformed key there is dropped with a warning naming the variable.
    TempDir dir;
    setenv("VORLANCE_CROSS_PROMOTION_URL", "http://127.0.0.1:8765", 1);
    setenv("VORLANCE_CROSS_PROMOTION_KEY", key.c_str(), 1);
    std::string warning;
    DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
    EXPECT_EQ(d.crossPromotionURL, "http://127.0.0.1:8765");
    EXPECT_EQ(d.crossPromotionKey, key);
    // Only the key changes; the address variable stays set for the second load. With no
    // settings.json in this folder there is nothing to fall back on, so the refused key leaves the
    // field empty.
    setenv("VORLANCE_CROSS_PROMOTION_KEY", "too-short", 1);
    d = DeploymentSettings::load(dir.path.string(), warning);
    unsetenv("VORLANCE_CROSS_PROMOTION_URL");
    unsetenv("VORLANCE_CROSS_PROMOTION_KEY");
    EXPECT_TRUE(d.crossPromotionKey.empty());
    EXPECT_NE(warning.find("VORLANCE_CROSS_PROMOTION_KEY"), std::string::npos);
    EXPECT_EQ(warning.find("too-short"), std::string::npos);
}

// The online game service's address: none by default (the local service), an http or
// https base address when set, anything else refused with its key named.
TEST(DeploymentSettings, TheGameServiceAddressIsSetOrRefused) {
    {
        TempDir dir;
        std::string warning;
        EXPECT_TRUE(DeploymentSettings::load(dir.path.string(), warning).gameServiceURL.empty());
        dir.write(R"({"gameServiceURL": "http://127.0.0.1:8080"})");
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_TRUE(warning.empty()) << warning;
        EXPECT_EQ(d.gameServiceURL, "http://127.0.0.1:8080");
    }
    // One case for each broken rule: a scheme other than http or https, a trailing slash, and no
    // scheme at all.
    for (const char* bad : {"ftp://scores.example", "https://scores.example/", "scores.example"}) {
        TempDir dir;
        dir.write(std::string(R"({"gameServiceURL": ")") + bad + R"("})");
        std::string warning;
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_NE(warning.find("gameServiceURL"), std::string::npos) << bad;
        EXPECT_TRUE(d.gameServiceURL.empty()) << bad;
    }
}
