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

// The attribution key is a secret: taken only in its one shape, from the file or the
// environment (which wins), and never repeated in a warning, even when mistyped.
TEST(DeploymentSettings, TheAttributionKeyIsTakenOnlyWellFormedAndNeverRepeated) {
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
        {R"({"attributionKey": ")" + key + "\"}", "not-a-key-but-a-secret", key, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.env ? std::string(" + env ") + c.env : ""));
        TempDir dir;
        dir.write(c.file);
        if (c.env) setenv("VORLANCE_ATTRIBUTION_KEY", c.env, 1);
        std::string warning;
        const DeploymentSettings d = DeploymentSettings::load(dir.path.string(), warning);
        unsetenv("VORLANCE_ATTRIBUTION_KEY");
        EXPECT_EQ(d.attributionKey, c.taken);
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
        for (const char* secret : {"0123456789", "abcdefghij", "not-a-key"}) {
            EXPECT_EQ(warning.find(secret), std::string::npos) << warning;
        }
    }
}
