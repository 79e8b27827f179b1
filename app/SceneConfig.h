#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/ui/Style.h"
#include "steering/AIState.h"

namespace vl {

// The scene's tuning values, read from assets/scene.json.
struct SceneConfig {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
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
    UiStyle style;

    // Parses and validates; on failure returns nothing and sets `error` to one
    // message naming the bad or missing key.
    static std::optional<SceneConfig> parse(const std::string& jsonText, std::string& error);
    static std::optional<SceneConfig> load(const std::string& path, std::string& error);
};

// Reads a whole text file of at most maxBytes; false (with a message) otherwise.
bool readTextFile(const std::string& path, std::string& out, std::string& error, size_t maxBytes = 1 << 20);

} // namespace vl
