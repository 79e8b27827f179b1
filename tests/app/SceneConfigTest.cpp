#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/SceneConfig.h"

using namespace vl;
using nlohmann::json;

namespace {

json validScene() {
    return json::parse(R"({
      "arena": {"min_x": -60, "max_x": 60, "min_y": -60, "max_y": 60},
      "fighter": {"initialMoveSpeed": 6, "initialSpearSize": 1, "initialRotateSpeed": 6,
                  "maxSpearSize": 10, "moveSpeedDivider": 2.5, "rotateSpeedDivider": 3},
      "controllerType": 0, "initialZoomFactor": 10,
      "colors": ["#E69F00", "#56B4E9"],
      "pools": {"Knight": 40, "BoostPiece": 600},
      "bot": {"movementDecisionRate": 1.5, "difficulty": "Hunter"},
      "piece": {"linearDamping": 3}
    })");
}

} // namespace

TEST(SceneConfig, TheShippedSceneAndAValidOneLoad) {
    std::string error;
    auto shipped = SceneConfig::load(VL_ASSETS_DIR "/scene.json", error);
    ASSERT_TRUE(shipped) << error;
    EXPECT_EQ(shipped->knightPoolSize >= 40, true);

    auto c = SceneConfig::parse(validScene().dump(), error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->minX, -60);
    EXPECT_EQ(c->rotateSpeedDivider, 3);
    EXPECT_EQ(c->difficulty, AIDifficulty::Hunter);
    ASSERT_EQ(c->colors.size(), 2u);
    EXPECT_NEAR(c->colors[0].r, 0xE6 / 255.0, 1e-6);
}

TEST(SceneConfig, ABadOrMissingValueStopsWithOneMessageNamingTheKey) {
    struct Case {
        const char* pointer; // where to change the valid scene
        json value;          // null: remove the key
        const char* key;     // what the message must name
    };
    const Case cases[] = {
        {"/fighter/moveSpeedDivider", 0, "fighter.moveSpeedDivider"},
        {"/fighter/rotateSpeedDivider", 0.0, "fighter.rotateSpeedDivider"},
        {"/fighter/initialMoveSpeed", nullptr, "fighter.initialMoveSpeed"},
        {"/fighter/initialSpearSize", "big", "fighter.initialSpearSize"},
        {"/fighter/maxSpearSize", 0.5, "fighter.maxSpearSize"},
        {"/arena/max_x", 5, "arena.max_x"},
        {"/arena", nullptr, "arena.min_x"},
        {"/controllerType", 2, "controllerType"},
        {"/controllerType", 0.5, "controllerType"},
        {"/pools/Knight", 39, "pools.Knight"},
        {"/colors", json::array(), "colors"},
        {"/colors/1", "blue", "colors"},
        {"/bot/difficulty", "Expert", "bot.difficulty"},
        {"/initialZoomFactor", -1, "initialZoomFactor"},
        {"/piece/linearDamping", 1e300, "piece.linearDamping"},
    };
    for (const Case& c : cases) {
        json scene = validScene();
        json::json_pointer p(c.pointer);
        if (c.value.is_null())
            scene[p.parent_pointer()].erase(p.back());
        else
            scene[p] = c.value;
        std::string error;
        EXPECT_FALSE(SceneConfig::parse(scene.dump(), error)) << c.pointer;
        EXPECT_NE(error.find(std::string("\"") + c.key + "\""), std::string::npos)
            << c.pointer << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
    std::string error;
    EXPECT_FALSE(SceneConfig::parse("{ not json", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(SceneConfig::load("/nonexistent/scene.json", error));
    EXPECT_NE(error.find("/nonexistent/scene.json"), std::string::npos);
}

TEST(SceneConfig, OversizedOrNonRegularFilesAreRefusedWithoutReadingThemWhole) {
    const std::string dir = ::testing::TempDir();
    const std::string big = dir + "/vl-big-scene.json";
    {
        std::ofstream out(big, std::ios::binary);
        out << std::string(2 * 1024 * 1024, ' ');
    }
    std::string text, error;
    EXPECT_FALSE(readTextFile(big, text, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    EXPECT_TRUE(text.empty());
    std::remove(big.c_str());

    EXPECT_FALSE(readTextFile("/dev/zero", text, error)) << "an endless device is not a scene file";
    EXPECT_NE(error.find("/dev/zero"), std::string::npos);

    const std::string small = dir + "/vl-small.txt";
    { std::ofstream(small) << "Ann\nBo\n"; }
    ASSERT_TRUE(readTextFile(small, text, error, 7)) << error;
    EXPECT_EQ(text, "Ann\nBo\n");
    EXPECT_FALSE(readTextFile(small, text, error, 6)) << "one byte over the limit";
    std::remove(small.c_str());
}
