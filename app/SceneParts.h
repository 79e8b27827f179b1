#pragma once

// The parts of the game scene, each built by its own function. buildGameScene
// (SceneBuilder.cpp) calls them in a fixed order: the order in which objects are
// created is the order in which they run every frame, so it is part of a seeded
// match and must not change.

#include <string>

#include "app/SceneBuilder.h"
#include "app/SceneConfig.h"
#include "platform/ui/Widgets.h"

namespace vl {

// The least height of anything a thumb presses, in reference units: 48 points and more
// at every size, the least scale being a small phone's upright one (640 / 1100).
inline constexpr float THUMB = 84;

// Upright the records card stands at the foot of the screen, under the thumbs; the
// toast keeps above it.
inline constexpr Vec2 RECORDS_CARD_UPRIGHT{560, 700};
inline constexpr float RECORDS_CARD_UPRIGHT_BOTTOM = 20;

// What every part builder reads and fills in.
struct SceneBuild {
    Scene& scene;
    const SceneConfig& config;
    GameSceneRefs& refs;
    Widgets ui;
    GameManager* gm = nullptr;
    GameObject* canvas = nullptr;

    SceneBuild(Scene& s, const SceneConfig& c, GameSceneRefs& r)
        : scene(s), config(c), refs(r), ui(s, c.style) {}
};

// The world (MatchBuilder.cpp): the match manager with the knight and piece
// templates, pools and registries; the camera; the player's knight and its wall.
void buildMatch(SceneBuild& b, const std::string& nickNames);
void buildCamera(SceneBuild& b);
void buildPlayer(SceneBuild& b);

// The physics layers of the match (GameObject::layer): knights' hit boxes on their
// roots, spear tips, pieces. Only a spear or a piece does anything to what it touches,
// so hit boxes pass through each other and pieces through pieces (buildMatch).
namespace PhysicsLayers {
constexpr int Knight = 8;
constexpr int Spear = 9;
constexpr int Piece = 10;
} // namespace PhysicsLayers

// One knight, inactive: the pool's template (a bot) or the player's (KnightBuilder.cpp).
GameObject* buildKnight(Scene& s, const char* name, bool isPlayer, const SceneConfig& cfg);
// The template of a kind's pool, inactive: named and tagged from its row, its parts
// from the row's builder, the fence if the row asks for it.
GameObject* buildPiece(Scene& s, const PieceKind& kind, const SceneConfig& cfg);
// The boost piece's parts: its art, hit box, body and ageing (PieceKinds.cpp's row).
void buildBoostPiece(GameObject& piece, const PieceShape& shape);

// The screens, each on the canvas (screens/*.cpp).
void buildHud(SceneBuild& b);
void buildRecordsScreen(SceneBuild& b);
// Cards over the records screen, hidden with it (SettingsScreen.cpp, HowToPlay.cpp).
void buildSettingsCard(SceneBuild& b);
void buildHowToCard(SceneBuild& b);
// The session counter, the cross-promotion client and its button on the records
// screen (screens/CrossPromotion.cpp).
void buildCrossPromotion(SceneBuild& b);
void buildScreenshotPopup(SceneBuild& b);
void buildRankings(SceneBuild& b);
// Over every screen: the message toast, then the advertisement card (Overlays.cpp).
void buildToast(SceneBuild& b);
void buildAdCard(SceneBuild& b);
// WATCH in the play row and the bar over a watched match (WatchControls.cpp). Made after
// the scene has loaded, after every object of the match, so that the objects a record
// presses keep their places and the match runs as before.
void buildWatchControls(SceneBuild& b);

} // namespace vl
