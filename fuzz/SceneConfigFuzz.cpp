// Any text as scene.json: the parser either accepts a scene that keeps a match sound
// or refuses it with one one-line message, and never crashes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/SceneConfig.h"

namespace {
// Traps instead of asserting, so a broken rule stops the run even where NDEBUG removes asserts,
// and the fuzzer reports the input as a crash.
void require(bool holds) {
    if (!holds) __builtin_trap();
}
bool finite(vl::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto config = vl::SceneConfig::parse(text, error);
    if (!config) {
        require(!error.empty() && error.find('\n') == std::string::npos &&
                error.rfind("scene.json: ", 0) == 0);
        return 0;
    }
    const vl::SceneConfig& c = *config;
    require(error.empty());
    // Each bound is stated as what must hold, so a NaN edge compares false and traps.
    require(c.arena.width() >= 70 && c.arena.height() >= 70);
    require(c.arena.minX >= -1000 && c.arena.maxX <= 1000 && c.arena.minY >= -1000 && c.arena.maxY <= 1000);
    require(c.initialMoveSpeed > 0 && c.initialRotateSpeed > 0 && c.initialSpearSize > 0);
    require(c.maxSpearSize >= c.initialSpearSize && c.maxSpearSize <= 20);
    // What a full-grown spear leaves of each speed must stay above zero: growth 6 with divider 2
    // takes off 3, so a starting speed of 3 would trap.
    const float growth = c.maxSpearSize - c.initialSpearSize;
    require(c.initialMoveSpeed - growth / c.moveSpeedDivider > 0);
    require(c.initialRotateSpeed - growth / c.rotateSpeedDivider > 0);
    // Every bot has its knight, and the pieces keep the proportion of 40 bots' 100 to 5000.
    require(c.botCount >= vl::SceneConfig::MIN_BOTS && c.botCount <= vl::SceneConfig::MAX_BOTS);
    const auto* boost = c.piecePool(vl::BOOST_PIECE);
    require(c.knightPoolSize == c.botCount && boost && c.startPieceCount <= boost->size);
    // Counts below 40 are raised to 40, so the bounds never drop under 100 to 5000; 80 bots double
    // them to 200 to 10000. Multiplying by 40 spares a division that would round.
    const long long sized = std::max(c.botCount, 40);
    for (const auto& pool : c.piecePools)
        require(pool.size * 40LL >= sized * 100 && pool.size * 40LL <= sized * 5000);
    require(!c.colors.empty() && c.colors.size() <= 64);
    require(finite(c.knight.hitBox) && finite(c.knight.spearTipBox) && c.knight.hitBox.x > 0);
    // Infinity is above zero too, hence the second test.
    require(c.camera.stiffness > 0 && std::isfinite(c.camera.stiffness));
    require(c.screens.logoWidth + c.screens.logoPaddingX <= c.screens.referenceResolution.x);
    return 0;
}
