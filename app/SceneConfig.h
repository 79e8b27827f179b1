#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Arena.h"
#include "fighters/AIState.h"
#include "platform/engine/Math.h"
#include "platform/ui/Style.h"

namespace vl {

// How a knight is drawn and hit, in world units at spear size 1 (the spear's parts
// grow with its x scale). The hit boxes are the game's fairness: only the tip kills.
struct KnightShape {
    Vec2 hitBox{0.9f, 0.9f};        // the body, on the root
    Vec2 spearTipBox{0.55f, 0.32f}; // at the lance's far end
    float spearTipOffset = -1.7f;   // along the spear, from the grip
    Vec2 grip{-0.25f, -0.55f};      // where hand and spear sit on the rotating body
    Vec2 lance{2.0f, 0.72f};        // the lance's art
    float lanceOffset = -1.0f;      // its centre from the grip
    Vec2 lanceGlow{2.3f, 0.9f};     // the kill glow around it
    float lanceGlowOffset = -0.95f;
    float hand = 0.42f; // the hand's art, square
    float handGlow = 1.0f;
    Vec2 arrow{0.7f, 0.6f}; // the player's steering arrow
    float headRadius = 0.6f;
    Color crownColor{1, 0.84f, 0.2f, 0}; // hidden until the knight leads
    float shadowRadius = 0.66f;
    Vec2 shadowOffset{0.12f, -0.22f};
    float trailWidth = 0.55f;
    float nameHeight = 0.62f; // the name label's letter height
    float nameOffset = 1.25f; // above the knight's centre
    float burstSize = 3.2f;   // the death burst's ring
};

// The camera's damped follow of the player's knight and its drift between matches.
struct CameraTuning {
    float stiffness = 5.0f;    // per second; higher follows tighter
    float lookAhead = 0.35f;   // seconds of x velocity to lead by
    float maxLookAhead = 3.0f; // world units
    float leadRate = 2.0f;     // per second: how fast the lead settles
    float driftSpeed = 0.05f;  // radians of the drift path per second
    float driftReach = 0.3f;   // of the arena's size, each way from its middle
};

// The screens beyond their shared look: the canvas scaling, the name field, the logo
// on shared screenshots.
struct ScreenTuning {
    Vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 1.0f;
    int nameLimit = 16;  // characters of the player's name
    int logoWidth = 160; // reference pixels
    int logoHeight = 64;
    int logoPaddingX = 24; // from the left and the bottom
    int logoPaddingY = 24;
};

// The scene's tuning values, read from assets/scene.json, which must give every one.
// The defaults of the shapes, the camera and the screens are the shipped values, for
// tests and tools that build a scene without the file.
struct SceneConfig {
    Arena arena;
    float wallMargin = 0.6f; // how far the player's centre stays from the bounds
    float initialMoveSpeed = 0, initialSpearSize = 0, initialRotateSpeed = 0, maxSpearSize = 0;
    float moveSpeedDivider = 1, rotateSpeedDivider = 1;
    int controllerType = 0;
    float initialZoomFactor = 10;
    std::vector<Color> colors;
    int knightPoolSize = 40;
    int piecePoolSize = 400;
    float movementDecisionRate = 1.5f;
    AIDifficulty difficulty = AIDifficulty::Normal;
    float pieceDamping = 3;
    float pieceSize = 0.5f;   // the piece's art
    float pieceHitBox = 0.6f; // square
    KnightShape knight;
    CameraTuning camera;
    ScreenTuning screens;
    UiStyle style;

    // Parses and validates; on failure returns nothing and sets `error` to one
    // message naming the bad or missing key and, for a number, its range.
    static std::optional<SceneConfig> parse(const std::string& jsonText, std::string& error);
    static std::optional<SceneConfig> load(const std::string& path, std::string& error);
};

// Reads a whole text file of at most maxBytes; false (with a message) otherwise.
bool readTextFile(const std::string& path, std::string& out, std::string& error, size_t maxBytes = 1 << 20);

} // namespace vl
