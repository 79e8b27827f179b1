#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/PieceKinds.h"
#include "base/Arena.h"
#include "base/MatchSetup.h"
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
    // The least room every screen's layout needs, held sideways and upright: the canvas
    // scales so that the one for the screen's shape fits its safe part.
    Vec2 sidewaysArea{1280, 590};
    Vec2 uprightArea{590, 1100};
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
    // How many bots a match fields ("bot.count"), and what follows from it: the pools,
    // the pieces at the start, and the arena, which the file gives for 40 bots and which
    // grows for more so that they stand as densely (its side by sqrt(bots / 40)).
    int botCount = MatchSetup::BASE_BOT_COUNT;
    int startPieceCount = MatchSetup::BASE_START_PIECES;
    int knightPoolSize = MatchSetup::BASE_BOT_COUNT;
    // Each kind of piece with the size of its pool ("pools.<poolName>"), in the order the
    // pools are made.
    struct PiecePool {
        const PieceKind* kind = nullptr;
        int size = 0;
    };
    std::vector<PiecePool> piecePools = piecePoolsFor(gamePieceKinds(), MatchSetup::BASE_BOT_COUNT);
    float arenaGrowth = 1; // the arena's side over the file's
    float movementDecisionRate = 1.5f;
    AIDifficulty difficulty = AIDifficulty::Normal;
    PieceShape piece;
    KnightShape knight;
    CameraTuning camera;
    ScreenTuning screens;
    UiStyle style;

    // The bot counts a scene may ask for: 4000 is the largest match the frame-cost
    // benchmark plays.
    static constexpr int MIN_BOTS = 1;
    static constexpr int MAX_BOTS = 4000;

    // Every kind's pool as the file leaves it: its copies per bot for every bot, and for
    // 40 when there are fewer (a death's fan does not shrink with them).
    [[nodiscard]] static std::vector<PiecePool> piecePoolsFor(std::span<const PieceKind> kinds, int bots);
    [[nodiscard]] PiecePool* piecePool(std::string_view poolName);
    [[nodiscard]] const PiecePool* piecePool(std::string_view poolName) const;

    // Parses and validates; on failure returns nothing and sets `error` to one
    // message naming the bad or missing key and, for a number, its range. A positive
    // `botCount` fields that many bots instead of the file's "bot.count" (which must
    // still be valid), everything sized from it as if the file had said so. The file
    // sizes a pool of each of `kinds`.
    [[nodiscard]] static std::optional<SceneConfig>
    parse(const std::string& jsonText, std::string& error, int botCount = 0,
          std::span<const PieceKind> kinds = gamePieceKinds());
    [[nodiscard]] static std::optional<SceneConfig> load(const std::string& path, std::string& error,
                                                         int botCount = 0,
                                                         std::span<const PieceKind> kinds = gamePieceKinds());
};

// Reads a whole text file of at most maxBytes; false (with a message) otherwise.
[[nodiscard]] bool readTextFile(const std::string& path, std::string& out, std::string& error,
                                size_t maxBytes = 1 << 20);

} // namespace vl
