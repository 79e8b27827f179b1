#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchStats.h"
#include "app/NickNames.h"
#include "app/SceneConfig.h"
#include "base/CameraFollow.h"
#include "base/PoolManager.h"
#include "fighters/AIManager.h"
#include "hud/Minimap.h"
#include "match/GameManager.h"
#include "tests/store/TestSupport.h"

using namespace vl;
using nlohmann::json;

namespace {

// The shipped scene with two colours and the hunting bots: every key present and valid.
json validScene() {
    std::string text, error;
    EXPECT_TRUE(readTextFile(VL_ASSETS_DIR "/scene.json", text, error)) << error;
    json scene = json::parse(text);
    scene["colors"] = {"#E69F00", "#56B4E9"};
    scene["bot"]["difficulty"] = "Hunter";
    return scene;
}

// `scene` changed at `pointer` (a JSON pointer) to `value`; a null value removes the key.
std::string changed(json scene, const std::string& pointer, const json& value) {
    json::json_pointer p(pointer);
    if (value.is_null())
        scene[p.parent_pointer()].erase(p.back());
    else
        scene[p] = value;
    return scene.dump();
}

// Every key of the scene that holds a number or a list of numbers, as a JSON pointer
// and as the dotted name the messages use.
void numericKeys(const json& node, const std::string& pointer, const std::string& dotted,
                 std::vector<std::pair<std::string, std::string>>& out) {
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it)
            numericKeys(it.value(), pointer + "/" + it.key(),
                        dotted.empty() ? it.key() : dotted + "." + it.key(), out);
    } else if (node.is_number() || (node.is_array() && !node.empty() && node[0].is_number())) {
        out.emplace_back(pointer, dotted);
    }
}

} // namespace

TEST(SceneConfig, TheShippedSceneAndAValidOneLoad) {
    std::string error;
    auto shipped = SceneConfig::load(VL_ASSETS_DIR "/scene.json", error);
    ASSERT_TRUE(shipped) << error;
    // The shipped match: 40 bots among 30 pieces in the 120-unit arena, pools of 40 and 600.
    EXPECT_EQ(shipped->botCount, 40);
    EXPECT_EQ(shipped->knightPoolSize, 40);
    EXPECT_EQ(shipped->piecePool("BoostPiece")->size, 600);
    EXPECT_EQ(shipped->startPieceCount, 30);
    EXPECT_EQ(shipped->arena.minX, -60);
    EXPECT_EQ(shipped->arena.maxY, 60);
    EXPECT_EQ(shipped->arenaGrowth, 1);

    auto c = SceneConfig::parse(validScene().dump(), error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->arena.minX, -60);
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

TEST(SceneConfig, EveryNumberIsRequiredAndHeldWithinItsRange) {
    // No key of the shipped scene is optional or unbounded: without it, or far outside
    // any sound value either way, the scene is refused with a message naming it.
    std::vector<std::pair<std::string, std::string>> keys;
    numericKeys(validScene(), "", "", keys);
    ASSERT_GT(keys.size(), 60u);
    for (const auto& [pointer, dotted] : keys) {
        const json original = validScene()[json::json_pointer(pointer)];
        for (double far : {1e9, -1e9}) {
            json value = far;
            if (original.is_array()) {
                value = original;
                value[0] = far;
            }
            std::string error;
            EXPECT_FALSE(SceneConfig::parse(changed(validScene(), pointer, value), error))
                << pointer << " = " << far;
            EXPECT_NE(error.find("\"" + dotted + "\""), std::string::npos) << pointer << " gave: " << error;
        }
        std::string error;
        EXPECT_FALSE(SceneConfig::parse(changed(validScene(), pointer, nullptr), error)) << pointer;
        EXPECT_NE(error.find("\"" + dotted + "\" is missing"), std::string::npos) << error;
    }
}

TEST(SceneConfig, ValuesThatWouldBreakAMatchAreRefusedNamingTheKeyAndItsRange) {
    struct Case {
        const char* pointer;
        json value;
        const char* key;
        const char* says; // the range or the rule the message gives
    };
    const Case cases[] = {
        // Fighters outside the arena: far too fast, or slowed by a near-zero divider
        // into running backwards.
        {"/fighter/initialMoveSpeed", 1e6, "fighter.initialMoveSpeed", "from 0.5 to 30"},
        {"/fighter/moveSpeedDivider", 1e-30, "fighter.moveSpeedDivider", "from 0.1 to 1000"},
        {"/fighter/moveSpeedDivider", -2.5, "fighter.moveSpeedDivider", "from 0.1 to 1000"},
        {"/fighter/rotateSpeedDivider", -3, "fighter.rotateSpeedDivider", "from 0.1 to 1000"},
        // In range, but the largest spear (9 units of growth at 6 units/s) would stop the knight.
        {"/fighter/moveSpeedDivider", 1.5, "fighter.moveSpeedDivider", "above 1.5"},
        {"/fighter/rotateSpeedDivider", 1.2, "fighter.rotateSpeedDivider", "above 1.5"},
        // Fast knights that turn slowly would run out of the arena before turning round.
        {"/fighter/initialRotateSpeed", 4, "fighter.initialMoveSpeed", "while turning round"},
        // Huge spears: a death scatters spear size + 1 pieces, the lance fills the arena.
        {"/fighter/initialSpearSize", 1e6, "fighter.initialSpearSize", "from 0.25 to 10"},
        {"/fighter/maxSpearSize", 1e6, "fighter.maxSpearSize", "from 0.25 to 20"},
        {"/knight/lance", {1e6, 0.72}, "knight.lance", "[x, y] with each from 0.1 to 5"},
        {"/knight/spearTipBox", {0, 0.32}, "knight.spearTipBox", "from 0.05 to 3"},
        {"/knight/hitBox", {0.9}, "knight.hitBox", "[x, y]"},
        {"/knight/hitBox", "big", "knight.hitBox", "[x, y]"},
        // Pools a frame cannot afford to fill, or too small for a match.
        {"/pools/BoostPiece", 1000000, "pools.BoostPiece", "from 100 to 5000"},
        {"/pools/BoostPiece", 30, "pools.BoostPiece", "from 100 to 5000"},
        {"/pools/Knight", 41, "pools.Knight", "must be the whole number 40"},
        {"/pools", 5, "pools", "must be an object"},
        // No bots, or more than a frame can play.
        {"/bot/count", 0, "bot.count", "whole number from 1 to 4000"},
        {"/bot/count", 4001, "bot.count", "whole number from 1 to 4000"},
        {"/bot/count", 40.5, "bot.count", "whole number from 1 to 4000"},
        {"/bot/count", "forty", "bot.count", "whole number from 1 to 4000"},
        // A camera that never follows, a wall inside out.
        {"/camera/stiffness", 0, "camera.stiffness", "from 0.1 to 60"},
        {"/arena/wallMargin", -1, "arena.wallMargin", "from 0 to 5"},
        // Screens.
        {"/screens/palette/accent", {2, 0, 0}, "screens.palette.accent", "each from 0 to 1"},
        {"/screens/palette/accent", {0, 0}, "screens.palette.accent", "[r, g, b] or [r, g, b, a]"},
        {"/screens/textSizes/title", 0, "screens.textSizes.title", "from 6 to 160"},
        {"/screens/nameLimit", 16.5, "screens.nameLimit", "whole number from 1 to 32"},
        {"/screens/logo/paddingY", 700, "screens.logo.height", "must fit in the height of"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(SceneConfig::parse(changed(validScene(), c.pointer, c.value), error)) << c.pointer;
        EXPECT_NE(error.find(std::string("\"") + c.key + "\""), std::string::npos)
            << c.pointer << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.pointer << ": " << error;
    }
    // A number too large for a double is no JSON number.
    std::string text = validScene().dump(), error;
    const std::string zoom = "\"initialZoomFactor\":10";
    ASSERT_NE(text.find(zoom), std::string::npos);
    text.replace(text.find(zoom), zoom.size(), "\"initialZoomFactor\":1e400");
    EXPECT_FALSE(SceneConfig::parse(text, error));
    EXPECT_EQ(error, "scene.json: not valid JSON");
    EXPECT_FALSE(SceneConfig::parse("{\"arena\": {", error));
    EXPECT_EQ(error, "scene.json: not valid JSON (at byte 12)");
}

// Read from a file as the game reads it: a NUL, raw or as \u0000 in a text, would
// end the document or a colour early for whatever reads it as a C string, and text after
// the document is no part of it. Each is refused with one message; white space may follow.
TEST(SceneConfig, ANulOrTextAfterTheDocumentIsRefused) {
    using namespace std::string_literals;
    const std::string valid = validScene().dump();
    json nulColour = validScene();
    nulColour["colors"] = {"#56B4E9", "#FFFFFF\u0000junk"s};
    json nulText = validScene();
    nulText["bot"]["difficulty"] = "Hunter\u0000Dumb"s;
    json nulName = validScene();
    nulName["arena"]["wall\u0000"s] = 1;
    const std::string at = std::to_string(valid.size() + 1);
    struct Case {
        std::string text, error;
    } cases[] = {
        {valid + "\0garbage"s, "scene.json: holds a NUL byte (at byte " + at + ")"},
        {valid + "\0"s, "scene.json: holds a NUL byte (at byte " + at + ")"},
        {"{\0}"s, "scene.json: holds a NUL byte (at byte 2)"},
        {valid + "garbage", "scene.json: has text after the JSON document (at byte " + at + ")"},
        {valid + "\n{}",
         "scene.json: has text after the JSON document (at byte " + std::to_string(valid.size() + 2) + ")"},
        {nulColour.dump(), "scene.json: \"colors[1]\" holds a NUL character"},
        {nulText.dump(), "scene.json: \"bot.difficulty\" holds a NUL character"},
        {nulName.dump(), "scene.json: \"arena.wall\" holds a NUL character"},
        // The names on the way there keep the message one line.
        {"{\"\\u000ar{na\": {\"mi\\u0000n_x\": 0}}", "scene.json: \"\\u000ar{na.mi\" holds a NUL character"},
        {valid + " \n\t\r\n", ""},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string file = dir.file("scene.json");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        std::string error;
        const auto config = SceneConfig::load(file, error);
        EXPECT_EQ(config.has_value(), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
}

TEST(SceneConfig, TheBotCountSizesThePoolsTheStartingPiecesAndTheArena) {
    // The file's arena is the arena of 40 bots; more grow it about its middle, side by
    // sqrt(bots / 40), fewer keep it. A count asked for (the headless --bots) stands in
    // for the file's.
    struct Case {
        const char* title;
        std::vector<std::pair<const char*, json>> values;
        int asked; // 0: the file's count
        int bots, knights, pieces, startPieces;
        Arena arena;
    };
    const Case cases[] = {
        {"shipped", {}, 0, 40, 40, 600, 30, {-60, 60, -60, 60}},
        {"one bot keeps the arena and pool of 40", {{"/bot/count", 1}}, 0, 1, 1, 600, 1, {-60, 60, -60, 60}},
        {"four times the bots, twice the side",
         {{"/bot/count", 160}},
         0,
         160,
         160,
         2400,
         120,
         {-120, 120, -120, 120}},
        {"asked for instead of the file's", {}, 160, 160, 160, 2400, 120, {-120, 120, -120, 120}},
        {"the starting pieces to the nearest", {{"/bot/count", 50}}, 0, 50, 50, 750, 38, {}},
        {"an arena off the middle grows about its own middle",
         {{"/arena/min_x", 0}, {"/arena/max_x", 120}, {"/arena/min_y", 0}, {"/arena/max_y", 100}},
         360,
         360,
         360,
         5400,
         270,
         {-120, 240, -100, 200}},
        {"pools given within the count's range are kept",
         {{"/bot/count", 400}, {"/pools/Knight", 400}, {"/pools/BoostPiece", 1000}},
         0,
         400,
         400,
         1000,
         300,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        json scene = validScene();
        for (const auto& [pointer, value] : c.values)
            scene[json::json_pointer(pointer)] = value;
        std::string error;
        auto cfg = SceneConfig::parse(scene.dump(), error, c.asked);
        ASSERT_TRUE(cfg) << error;
        EXPECT_EQ(cfg->botCount, c.bots);
        EXPECT_EQ(cfg->knightPoolSize, c.knights);
        EXPECT_EQ(cfg->piecePool("BoostPiece")->size, c.pieces);
        EXPECT_EQ(cfg->startPieceCount, c.startPieces);
        if (c.arena.width() > 0) {
            EXPECT_FLOAT_EQ(cfg->arena.minX, c.arena.minX);
            EXPECT_FLOAT_EQ(cfg->arena.maxX, c.arena.maxX);
            EXPECT_FLOAT_EQ(cfg->arena.minY, c.arena.minY);
            EXPECT_FLOAT_EQ(cfg->arena.maxY, c.arena.maxY);
        }
        // From 40 bots up they stand as densely as 40 in the file's arena.
        const json& a = scene["arena"];
        const double filePerBot = (a["max_x"].get<double>() - a["min_x"].get<double>()) *
                                  (a["max_y"].get<double>() - a["min_y"].get<double>()) / 40;
        if (c.bots >= 40) {
            EXPECT_NEAR(cfg->arena.width() * cfg->arena.height() / cfg->botCount, filePerBot, 0.01);
        }
    }

    // What the count rules out with the rest of the scene, named with its range.
    struct Refused {
        const char* title;
        std::vector<std::pair<const char*, json>> values;
        int asked;
        const char* key;
        const char* says;
    };
    const Refused refused[] = {
        {"a piece pool for 40 at 400 bots",
         {{"/bot/count", 400}, {"/pools/BoostPiece", 600}},
         0,
         "pools.BoostPiece",
         "from 1000 to 50000"},
        {"a knight pool short of the bots",
         {{"/bot/count", 200}, {"/pools/Knight", 40}},
         0,
         "pools.Knight",
         "must be the whole number 200"},
        {"an arena grown past 1000 units",
         {{"/bot/count", 400},
          {"/arena/min_x", -600},
          {"/arena/max_x", 600},
          {"/arena/min_y", -600},
          {"/arena/max_y", 600}},
         0,
         "bot.count",
         "from 1 to 111 with this arena"},
        {"the file's count is checked though another is asked for",
         {{"/bot/count", 0}},
         200,
         "bot.count",
         "from 1 to 4000"},
        {"asked for beyond the range", {}, 4001, "bot.count", "from 1 to 4000, not 4001"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.title);
        json scene = validScene();
        for (const auto& [pointer, value] : c.values)
            scene[json::json_pointer(pointer)] = value;
        std::string error;
        EXPECT_FALSE(SceneConfig::parse(scene.dump(), error, c.asked));
        EXPECT_NE(error.find(std::string("\"") + c.key + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(SceneConfig, EveryKindOfPieceHasItsPoolInTheFile) {
    // A stand-in kind beside the game's: the file sizes its pool by its row's name.
    static const PieceKind kinds[] = {gamePieceKinds().front(), {.poolName = "Stone", .copiesPerBot = 2}};
    struct Case {
        const char* title;
        std::vector<std::pair<const char*, json>> values;
        int stones;           // its pool's size; 0: refused
        const char* key = ""; // what the refusal names, and how
        const char* says = "";
    } cases[] = {
        {"left out: the row's copies for every bot", {}, 80},
        {"given", {{"/pools/Stone", 300}}, 300},
        {"given for 400 bots", {{"/bot/count", 400}, {"/pools/Stone", 1000}}, 1000},
        {"out of the count's range", {{"/pools/Stone", 30}}, 0, "pools.Stone", "from 100 to 5000"},
        {"not a pool list", {{"/pools", 3}}, 0, "pools", "giving \"Knight\", \"BoostPiece\" or \"Stone\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        json scene = validScene();
        for (const auto& [pointer, value] : c.values)
            scene[json::json_pointer(pointer)] = value;
        std::string error;
        auto cfg = SceneConfig::parse(scene.dump(), error, 0, kinds);
        if (c.stones == 0) {
            EXPECT_FALSE(cfg);
            EXPECT_NE(error.find(std::string("\"") + c.key + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(cfg) << error;
        ASSERT_EQ(cfg->piecePools.size(), 2u);
        EXPECT_EQ(cfg->piecePools[0].kind, &kinds[0]);
        EXPECT_EQ(cfg->piecePools[0].size, 15 * cfg->botCount) << "the game's kind as ever";
        EXPECT_EQ(cfg->piecePools[1].kind, &kinds[1]);
        EXPECT_EQ(cfg->piecePools[1].size, c.stones);
    }
}

TEST(SceneConfig, AMatchOfMoreBotsPlaysInTheGrownArenaEveryBotNamedApart) {
    // The shipped scene as it is and asked for 200 bots, played by the autopilot: every
    // bot fielded with a name of its own, the arena, the wall's reach, the minimap and
    // the camera's drift all on the grown arena, the bots spread over it and none
    // beyond it.
    struct Case {
        int asked;
        size_t bots, pieces;
        float halfSide;
    } cases[] = {{0, 40, 30, 60}, {200, 200, 150, 60 * std::sqrt(5.0f)}};
    std::string listed;
    ASSERT_TRUE(readTextFile(VL_ASSETS_DIR "/nickNames.txt", listed, listed));
    const std::vector<std::string> nickNames = parseNickNames(listed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        GameOptions opt;
        opt.assetsDir = VL_ASSETS_DIR;
        opt.seed = 6;
        opt.botCount = c.asked;
        std::string error;
        auto game = Game::create(opt, error);
        ASSERT_TRUE(game) << error;
        const GameManager& gm = *game->refs.gameManager;
        EXPECT_NEAR(gm.arena.maxX, c.halfSide, 1e-3);
        EXPECT_NEAR(gm.arena.minY, -c.halfSide, 1e-3);
        EXPECT_EQ(game->refs.minimap->reach.maxX, gm.arena.maxX - Arena::EDGE_ZONE);
        EXPECT_EQ(game->refs.cameraFollow->arena.minX, gm.arena.minX);
        ASSERT_EQ(gm.knights.size(), c.bots);
        EXPECT_EQ(game->refs.poolManager->activeList.size(), c.pieces);
        EXPECT_EQ(game->refs.aiManager->knights.size(), c.bots + 1);

        std::set<std::string> names;
        for (const GameObject* k : gm.knights)
            names.insert(k->name());
        EXPECT_EQ(names.size(), c.bots) << "every bot has a name of its own";
        const size_t fromList = static_cast<size_t>(std::count_if(
            nickNames.begin(), nickNames.end(), [&](const std::string& n) { return names.count(n); }));
        EXPECT_EQ(fromList, std::min(c.bots, nickNames.size())) << "the list first, whole";

        addAutopilot(*game, 3u);
        float farthest = 0;
        for (int frame = 0; frame < 1800; ++frame) {
            game->step(1.0f / 60);
            for (const GameObject* k : gm.knights)
                if (k->activeInHierarchy())
                    farthest = std::max({farthest, std::fabs(k->position().x), std::fabs(k->position().y)});
        }
        EXPECT_GT(farthest, c.halfSide - 15) << "the bots reach the edge zone of their arena";
        EXPECT_LE(farthest, c.halfSide);
        EXPECT_EQ(game->stats->outOfBounds, 0u);
        EXPECT_EQ(game->stats->notFinite, 0u);
        EXPECT_EQ(game->stats->poolProblems(), "");
    }
}

TEST(SceneConfig, MatchesAtTheCornersOfTheRangesStaySound) {
    // Scenes at the far ends of what validation lets through, played by the autopilot
    // for a minute: no fighter leaves the arena, no position stops being a number, no
    // pool copy goes astray.
    struct Corner {
        const char* name;
        std::vector<std::pair<const char*, json>> values;
    };
    const Corner corners[] = {
        {"fast and large",
         {{"/fighter/initialMoveSpeed", 30},
          {"/fighter/initialRotateSpeed", 50},
          {"/fighter/initialSpearSize", 0.25},
          {"/fighter/maxSpearSize", 20},
          {"/fighter/moveSpeedDivider", 0.7},
          {"/fighter/rotateSpeedDivider", 0.42},
          {"/bot/movementDecisionRate", 0.05},

          {"/pools/BoostPiece", 5000},
          {"/initialZoomFactor", 50},
          {"/piece/linearDamping", 0},
          {"/knight/spearTipBox", {3, 3}},
          {"/knight/hitBox", {3, 3}},
          {"/camera/stiffness", 60},
          {"/arena/wallMargin", 5}}},
        {"fast with the slowest turn allowed",
         {{"/fighter/initialMoveSpeed", 30},
          {"/fighter/initialRotateSpeed", 18.8},
          {"/fighter/moveSpeedDivider", 1000},
          {"/fighter/rotateSpeedDivider", 1000}}},
        {"slow and small",
         {{"/fighter/initialMoveSpeed", 0.5},
          {"/fighter/initialRotateSpeed", 0.5},
          {"/fighter/initialSpearSize", 0.25},
          {"/fighter/maxSpearSize", 0.25},
          {"/bot/movementDecisionRate", 60},
          {"/pools/BoostPiece", 100},
          {"/initialZoomFactor", 2},
          {"/piece/linearDamping", 50},
          {"/knight/spearTipBox", {0.05, 0.05}},
          {"/camera/stiffness", 0.1}}},
    };
    // One folder per process: two test runs at once must not share it.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("vl-corner-assets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(VL_ASSETS_DIR "/nickNames.txt", dir / "nickNames.txt",
                               std::filesystem::copy_options::overwrite_existing);
    for (const Corner& corner : corners) {
        json scene = validScene();
        for (const auto& [pointer, value] : corner.values)
            scene[json::json_pointer(pointer)] = value;
        std::string error;
        ASSERT_TRUE(SceneConfig::parse(scene.dump(), error)) << corner.name << ": " << error;
        { std::ofstream(dir / "scene.json") << scene.dump(); }

        GameOptions opt;
        opt.assetsDir = dir.string();
        opt.seed = 5;
        auto game = Game::create(opt, error);
        ASSERT_TRUE(game) << corner.name << ": " << error;
        auto* pilot = addAutopilot(*game, 11u);
        for (int frame = 0; frame < 3600; ++frame)
            game->step(1.0f / 60);
        EXPECT_EQ(game->stats->outOfBounds, 0u) << corner.name;
        EXPECT_EQ(game->stats->notFinite, 0u) << corner.name;
        EXPECT_EQ(game->stats->poolProblems(), "") << corner.name;
        EXPECT_GT(pilot->matchesStarted, 0) << corner.name;
    }
    std::filesystem::remove_all(dir);
}

TEST(SceneConfig, OversizedOrNonRegularFilesAreRefusedWithoutReadingThemWhole) {
    const std::string dir = ::testing::TempDir();
    const std::string big = dir + "/vl-big-scene-" + std::to_string(::getpid()) + ".json";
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
