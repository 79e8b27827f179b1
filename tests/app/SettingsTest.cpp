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
