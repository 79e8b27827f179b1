#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Settings.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("vl-settings-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    void write(const std::string& text) { std::ofstream(path / "settings.json") << text; }
};
} // namespace

TEST(DeploymentSettings, DefaultsThenFileThenEnvironment) {
    TempDir dir;
    std::string warning;
    DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
    EXPECT_TRUE(warning.empty());
    EXPECT_EQ(d.scoreLeaderboardId, "vorlance.score");

    dir.write(R"({"scoreLeaderboardId": "board-a", "killCountLeaderboardId": "board-k"})");
    d = DeploymentSettings::load(dir.path.string(), warning);
    EXPECT_EQ(d.scoreLeaderboardId, "board-a");
    EXPECT_EQ(d.killCountLeaderboardId, "board-k");
    EXPECT_EQ(d.surviveTimeLeaderboardId, "vorlance.survive_time");

    setenv("VORLANCE_SCORE_LEADERBOARD", "from-env", 1);
    d = DeploymentSettings::load(dir.path.string(), warning);
    unsetenv("VORLANCE_SCORE_LEADERBOARD");
    EXPECT_EQ(d.scoreLeaderboardId, "from-env");
}

TEST(DeploymentSettings, ABadFileIsIgnoredWholeWithAWarning) {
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

// The cross-promotion service's address and key: read from the file and the
// environment like the identifiers, refused whole when malformed, and never quoted in
// a warning (one of them is a key).
TEST(DeploymentSettings, TheCrossPromotionServiceIsSetOrRefused) {
    const std::string key = "Ab3dEf6hIj9lMn2pQr5tUv8xYz1bCd4f";
    {
        TempDir dir;
        dir.write(R"({"crossPromotionURL": "https://promo.example", "crossPromotionKey": ")" + key +
                  R"(", "appIdentifier": "org.example.arena"})");
        std::string warning;
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_TRUE(warning.empty()) << warning;
        EXPECT_EQ(d.crossPromotionURL, "https://promo.example");
        EXPECT_EQ(d.crossPromotionKey, key);
        EXPECT_EQ(d.appIdentifier, "org.example.arena");
    }
    struct Bad {
        std::string member, value;
    };
    const Bad bad[] = {
        {"crossPromotionURL", "ftp://promo.example"},
        {"crossPromotionURL", "https://promo.example/"},
        {"crossPromotionURL", "https://"},
        {"crossPromotionURL", "https://a b"},
        {"crossPromotionKey", key.substr(0, 31)},
        {"crossPromotionKey", key + "x"},
        {"crossPromotionKey", key.substr(0, 31) + "-"},
        {"crossPromotionKey", key.substr(0, 30) + "\xC3\xA9"},
    };
    for (const Bad& b : bad) {
        TempDir dir;
        dir.write(R"({")" + b.member + R"(": ")" + b.value + R"("})");
        std::string warning;
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        EXPECT_NE(warning.find(b.member), std::string::npos) << b.value;
        EXPECT_EQ(warning.find(b.value), std::string::npos) << "the value is not quoted";
        EXPECT_TRUE(d.crossPromotionURL.empty() && d.crossPromotionKey.empty()) << b.value;
    }
    // The environment wins; a malformed key there is dropped with a warning naming the variable.
    TempDir dir;
    setenv("VORLANCE_CROSS_PROMOTION_URL", "http://127.0.0.1:8765", 1);
    setenv("VORLANCE_CROSS_PROMOTION_KEY", key.c_str(), 1);
    std::string warning;
    DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
    EXPECT_EQ(d.crossPromotionURL, "http://127.0.0.1:8765");
    EXPECT_EQ(d.crossPromotionKey, key);
    setenv("VORLANCE_CROSS_PROMOTION_KEY", "too-short", 1);
    d = DeploymentSettings::load(dir.path.string(), warning);
    unsetenv("VORLANCE_CROSS_PROMOTION_URL");
    unsetenv("VORLANCE_CROSS_PROMOTION_KEY");
    EXPECT_TRUE(d.crossPromotionKey.empty());
    EXPECT_NE(warning.find("VORLANCE_CROSS_PROMOTION_KEY"), std::string::npos);
    EXPECT_EQ(warning.find("too-short"), std::string::npos);
}
