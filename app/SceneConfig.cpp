#include "app/SceneConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/JsonDocument.h"
#include "steering/Brain.h"

namespace vl {

namespace {

using json = nlohmann::json;

std::string show(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

struct Reader {
    const json& root;
    std::string& error;

    const json* at(const char* path) {
        const json* node = &root;
        std::string p(path);
        size_t start = 0;
        while (true) {
            size_t dot = p.find('.', start);
            std::string key = p.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (!node->is_object() || !node->contains(key)) {
                fail(path, "is missing");
                return nullptr;
            }
            node = &(*node)[key];
            if (dot == std::string::npos) return node;
            start = dot + 1;
        }
    }
    // Whether the key is there, without a message when it is not.
    [[nodiscard]] bool has(const char* path) const {
        const json* node = &root;
        std::string p(path);
        size_t start = 0;
        while (true) {
            size_t dot = p.find('.', start);
            std::string key = p.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (!node->is_object() || !node->contains(key)) return false;
            node = &(*node)[key];
            if (dot == std::string::npos) return true;
            start = dot + 1;
        }
    }
    bool fail(const char* key, const std::string& what) {
        if (error.empty()) error = std::string("scene.json: \"") + key + "\" " + what;
        return false;
    }
    static bool within(double v, double min, double max) { return v >= min && v <= max; } // NaN is not
    bool number(const char* key, float& out, double min, double max) {
        const json* n = at(key);
        if (!n) return false;
        if (!n->is_number() || !within(n->get<double>(), min, max))
            return fail(key, "must be a number from " + show(min) + " to " + show(max));
        out = static_cast<float>(n->get<double>());
        return true;
    }
    bool vec2(const char* key, Vec2& out, double min, double max) {
        const json* n = at(key);
        if (!n) return false;
        if (!n->is_array() || n->size() != 2 || !(*n)[0].is_number() || !(*n)[1].is_number() ||
            !within((*n)[0].get<double>(), min, max) || !within((*n)[1].get<double>(), min, max))
            return fail(key, "must be [x, y] with each from " + show(min) + " to " + show(max));
        out = {static_cast<float>((*n)[0].get<double>()), static_cast<float>((*n)[1].get<double>())};
        return true;
    }
    bool color(const char* key, Color& out) {
        const json* n = at(key);
        if (!n) return false;
        bool ok = n->is_array() && (n->size() == 3 || n->size() == 4);
        float c[4] = {1, 1, 1, 1};
        for (size_t i = 0; ok && i < n->size(); ++i) {
            ok = (*n)[i].is_number() && within((*n)[i].get<double>(), 0, 1);
            if (ok) c[i] = static_cast<float>((*n)[i].get<double>());
        }
        if (!ok) return fail(key, "must be [r, g, b] or [r, g, b, a] with each from 0 to 1");
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    bool integer(const char* key, int& out, int min, int max) {
        const json* n = at(key);
        if (!n) return false;
        if (!n->is_number_integer() || n->get<long long>() < min || n->get<long long>() > max) {
            if (min == max) return fail(key, "must be the whole number " + std::to_string(min));
            return fail(key,
                        "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
        }
        out = static_cast<int>(n->get<long long>());
        return true;
    }
};

// Ranges that keep the game sound; each says why in a word. At 60 frames a second a
// boosted knight (1.8 times its speed) must not cross a hit box in one frame, and a
// boosted turn (1.15 times) must not overshoot in one; spear sizes bound the pieces
// a death scatters, the lance's length and the camera's widening.
struct FloatKey {
    const char* key;
    float* out;
    double min, max;
};
struct Vec2Key {
    const char* key;
    Vec2* out;
    double min, max;
};
struct ColorKey {
    const char* key;
    Color* out;
};

bool readMatch(Reader& r, SceneConfig& c) {
    const FloatKey keys[] = {
        {"arena.min_x", &c.arena.minX, -1000, 1000},
        {"arena.max_x", &c.arena.maxX, -1000, 1000},
        {"arena.min_y", &c.arena.minY, -1000, 1000},
        {"arena.max_y", &c.arena.maxY, -1000, 1000},
        {"fighter.initialMoveSpeed", &c.initialMoveSpeed, 0.5, 30},
        {"fighter.initialSpearSize", &c.initialSpearSize, 0.25, 10},
        {"fighter.initialRotateSpeed", &c.initialRotateSpeed, 0.5, 50},
        {"fighter.maxSpearSize", &c.maxSpearSize, 0.25, 20},
        {"fighter.moveSpeedDivider", &c.moveSpeedDivider, 0.1, 1000},
        {"fighter.rotateSpeedDivider", &c.rotateSpeedDivider, 0.1, 1000},
    };
    for (const FloatKey& k : keys)
        if (!r.number(k.key, *k.out, k.min, k.max)) return false;
    return r.integer("controllerType", c.controllerType, 0, 1) &&
           r.number("initialZoomFactor", c.initialZoomFactor, 2, 50) &&
           r.number("bot.movementDecisionRate", c.movementDecisionRate, 0.05, 60) &&
           r.number("piece.linearDamping", c.piece.damping, 0, 50);
}

// The bot count and the pools it sizes. The pools follow from the count; a scene may
// still give them, within what the count allows.
bool readBots(Reader& r, SceneConfig& c, int botsAsked, std::span<const PieceKind> kinds) {
    if (!r.integer("bot.count", c.botCount, SceneConfig::MIN_BOTS, SceneConfig::MAX_BOTS)) return false;
    if (botsAsked > 0) {
        if (botsAsked > SceneConfig::MAX_BOTS)
            return r.fail("bot.count",
                          "must be a whole number from " + std::to_string(SceneConfig::MIN_BOTS) + " to " +
                              std::to_string(SceneConfig::MAX_BOTS) + ", not " + std::to_string(botsAsked));
        c.botCount = botsAsked;
    }
    const int sized = std::max(c.botCount, MatchSetup::BASE_BOT_COUNT);
    c.startPieceCount = MatchSetup::startPiecesFor(c.botCount);
    c.knightPoolSize = c.botCount;
    c.piecePools = SceneConfig::piecePoolsFor(kinds, c.botCount);
    if (r.has("pools") && !r.root["pools"].is_object()) {
        std::string names = "\"Knight\"";
        for (size_t i = 0; i < kinds.size(); ++i)
            names += (i + 1 < kinds.size() ? ", \"" : " or \"") + std::string(kinds[i].poolName) + "\"";
        return r.fail("pools", "must be an object giving " + names);
    }
    // Every knight of the pool plays: a copy beyond the bots would never take the field.
    if (r.has("pools.Knight") && !r.integer("pools.Knight", c.knightPoolSize, c.botCount, c.botCount))
        return false;
    // 100 to 5000 pieces for 40 bots, and in proportion for more: the pieces at the start
    // plus the fans of several deaths at once, up to what filling the pool at the start
    // can afford.
    const int fewest = (sized * 100 + MatchSetup::BASE_BOT_COUNT - 1) / MatchSetup::BASE_BOT_COUNT;
    const int most = sized * 5000 / MatchSetup::BASE_BOT_COUNT;
    for (SceneConfig::PiecePool& pool : c.piecePools) {
        const std::string key = "pools." + std::string(pool.kind->poolName);
        if (r.has(key.c_str()) && !r.integer(key.c_str(), pool.size, fewest, most)) return false;
    }
    return true;
}

constexpr double ARENA_REACH = 1000; // no bound beyond ±1000 units

// More bots than 40 stand in an arena grown about its middle, its side by
// sqrt(bots / 40), as densely as the 40 in the file's arena. It never shrinks: the
// spawn margins, the edge zone and the wall need the room of the file's arena.
bool growArena(Reader& r, SceneConfig& c) {
    if (c.botCount <= MatchSetup::BASE_BOT_COUNT) return true;
    const double growth = std::sqrt(static_cast<double>(c.botCount) / MatchSetup::BASE_BOT_COUNT);
    const double midX = 0.5 * (static_cast<double>(c.arena.minX) + c.arena.maxX);
    const double midY = 0.5 * (static_cast<double>(c.arena.minY) + c.arena.maxY);
    const double halfX = 0.5 * c.arena.width(), halfY = 0.5 * c.arena.height();
    const double reach =
        std::min((ARENA_REACH - std::fabs(midX)) / halfX, (ARENA_REACH - std::fabs(midY)) / halfY);
    if (growth > reach) {
        const long long most = std::max<long long>(
            MatchSetup::BASE_BOT_COUNT,
            static_cast<long long>(std::floor(MatchSetup::BASE_BOT_COUNT * reach * reach)));
        return r.fail("bot.count", "must be a whole number from " + std::to_string(SceneConfig::MIN_BOTS) +
                                       " to " + std::to_string(most) +
                                       " with this arena: more bots would grow it past -1000 to 1000 units");
    }
    c.arena = Arena{static_cast<float>(midX - halfX * growth), static_cast<float>(midX + halfX * growth),
                    static_cast<float>(midY - halfY * growth), static_cast<float>(midY + halfY * growth)};
    c.arenaGrowth = static_cast<float>(growth);
    return true;
}

// Matches played at the ends of the ranges: runs of 6 units stayed inside, 8 did not.
constexpr double MAX_TURNING_RUN = 5;

// Whole-scene rules between keys; the arena is grown for the bots once its own size holds.
bool checkTogether(Reader& r, SceneConfig& c) {
    if (c.maxSpearSize < c.initialSpearSize)
        return r.fail("fighter.maxSpearSize", "must not be below initialSpearSize");
    // Spawning keeps 10 units inside the bounds, piece respawn 15, and a bot placed
    // near the player needs room outside a 15-unit square: ask for at least 70 units.
    if (c.arena.width() < 70) return r.fail("arena.max_x", "must be at least 70 units right of min_x");
    if (c.arena.height() < 70) return r.fail("arena.max_y", "must be at least 70 units above min_y");
    if (!growArena(r, c)) return false;
    // The largest spear slows a knight by (max - initial) / divider: it must still move
    // forward and still turn.
    const double growth = c.maxSpearSize - c.initialSpearSize;
    if (c.moveSpeedDivider <= growth / c.initialMoveSpeed)
        return r.fail("fighter.moveSpeedDivider",
                      "must be above " + show(growth / c.initialMoveSpeed) +
                          ", or a knight with the largest spear stands still or backs away");
    if (c.rotateSpeedDivider <= growth / c.initialRotateSpeed)
        return r.fail("fighter.rotateSpeedDivider", "must be above " + show(growth / c.initialRotateSpeed) +
                                                        ", or a knight with the largest spear cannot turn");
    // A bot turns round inside the 12-unit edge zone by itself (only the player has a
    // wall). Boosted it runs 1.8 times as fast and turns 1.15 times as fast; while
    // turning it runs about speed / turn rate. Keep that within 5 units at every spear
    // size: the ratio is largest at one end of the range.
    auto runWhileTurning = [&](double g) {
        const double speed = 1.8 * (c.initialMoveSpeed - g / c.moveSpeedDivider);
        const double turn =
            1.15 * (c.initialRotateSpeed - g / c.rotateSpeedDivider) * Brain::TURN_RATE_FACTOR;
        return speed / turn;
    };
    const double run = std::max(runWhileTurning(0), runWhileTurning(growth));
    if (run > MAX_TURNING_RUN)
        return r.fail("fighter.initialMoveSpeed",
                      "is too fast for the bots' turn rate: a boosted bot runs about " + show(run) +
                          " units while turning round at the edge, more than " + show(MAX_TURNING_RUN));
    const ScreenTuning& s = c.screens;
    // The logo is blended into shared screenshots whole.
    if (s.logoWidth + s.logoPaddingX > s.referenceResolution.x)
        return r.fail("screens.logo.width",
                      "with paddingX must fit in the width of screens.referenceResolution");
    if (s.logoHeight + s.logoPaddingY > s.referenceResolution.y)
        return r.fail("screens.logo.height",
                      "with paddingY must fit in the height of screens.referenceResolution");
    return true;
}

bool readColors(Reader& r, SceneConfig& c) {
    const json* colors = r.at("colors");
    if (!colors) return false;
    if (!colors->is_array() || colors->empty() || colors->size() > 64)
        return r.fail("colors", "must be a list of 1 to 64 colours");
    for (const json& entry : *colors) {
        Color col;
        if (!entry.is_string() || !Color::fromHex(entry.get<std::string>().c_str(), col))
            return r.fail("colors", "must hold \"#RRGGBB\" or \"#RRGGBBAA\" texts");
        c.colors.push_back(col);
    }
    return true;
}

bool readDifficulty(Reader& r, SceneConfig& c) {
    const json* diff = r.at("bot.difficulty");
    if (!diff) return false;
    static const char* const NAMES[] = {"Dumb", "Easy", "Normal", "Hard", "Hunter"};
    if (diff->is_string()) {
        for (int i = 0; i < 5; ++i) {
            if (diff->get<std::string>() == NAMES[i]) {
                c.difficulty = static_cast<AIDifficulty>(i);
                return true;
            }
        }
    }
    return r.fail("bot.difficulty", "must be one of Dumb, Easy, Normal, Hard, Hunter");
}

// The knight's and the piece's shapes, the bots' turning, the wall and the camera.
bool readWorld(Reader& r, SceneConfig& c) {
    KnightShape& k = c.knight;
    CameraTuning& cam = c.camera;
    const FloatKey floats[] = {
        {"arena.wallMargin", &c.wallMargin, 0, 5},
        {"piece.size", &c.piece.size, 0.1, 3},
        {"piece.hitBox", &c.piece.hitBox, 0.1, 3},
        {"knight.spearTipOffset", &k.spearTipOffset, -5, 5},
        {"knight.lanceOffset", &k.lanceOffset, -5, 5},
        {"knight.lanceGlowOffset", &k.lanceGlowOffset, -5, 5},
        {"knight.hand", &k.hand, 0.05, 3},
        {"knight.handGlow", &k.handGlow, 0.05, 5},
        {"knight.headRadius", &k.headRadius, 0.1, 3},
        {"knight.shadowRadius", &k.shadowRadius, 0.1, 3},
        {"knight.trailWidth", &k.trailWidth, 0.05, 3},
        {"knight.nameHeight", &k.nameHeight, 0.1, 3},
        {"knight.nameOffset", &k.nameOffset, 0, 5},
        {"knight.burstSize", &k.burstSize, 0.1, 10},
        {"camera.stiffness", &cam.stiffness, 0.1, 60},
        {"camera.lookAhead", &cam.lookAhead, 0, 2},
        {"camera.maxLookAhead", &cam.maxLookAhead, 0, 20},
        {"camera.leadRate", &cam.leadRate, 0.1, 60},
        {"camera.driftSpeed", &cam.driftSpeed, 0, 5},
        {"camera.driftReach", &cam.driftReach, 0, 0.5},
    };
    const Vec2Key vecs[] = {
        {"knight.hitBox", &k.hitBox, 0.1, 3},
        {"knight.spearTipBox", &k.spearTipBox, 0.05, 3},
        {"knight.grip", &k.grip, -3, 3},
        {"knight.lance", &k.lance, 0.1, 5},
        {"knight.lanceGlow", &k.lanceGlow, 0.1, 5},
        {"knight.arrow", &k.arrow, 0.1, 3},
        {"knight.shadowOffset", &k.shadowOffset, -3, 3},
    };
    for (const FloatKey& f : floats)
        if (!r.number(f.key, *f.out, f.min, f.max)) return false;
    for (const Vec2Key& v : vecs)
        if (!r.vec2(v.key, *v.out, v.min, v.max)) return false;
    if (!r.color("knight.crownColor", k.crownColor)) return false;
    k.crownColor.a = 0; // the scoreboard shows the crown on the leader
    return true;
}

// The screens: canvas, name field, logo, and the shared look.
bool readScreens(Reader& r, SceneConfig& c) {
    ScreenTuning& s = c.screens;
    UiStyle& st = c.style;
    UiStyle::TextSizes& t = st.textSize;
    const FloatKey floats[] = {
        {"screens.matchWidthOrHeight", &s.matchWidthOrHeight, 0, 1},
        {"screens.panelRadius", &st.panelRadius, 0, 100},
        {"screens.cardRadius", &st.cardRadius, 0, 100},
        {"screens.rowRadius", &st.rowRadius, 0, 100},
        {"screens.textSizes.caption", &t.caption, 6, 160},
        {"screens.textSizes.small", &t.small, 6, 160},
        {"screens.textSizes.body", &t.body, 6, 160},
        {"screens.textSizes.row", &t.row, 6, 160},
        {"screens.textSizes.button", &t.button, 6, 160},
        {"screens.textSizes.value", &t.value, 6, 160},
        {"screens.textSizes.bigButton", &t.bigButton, 6, 160},
        {"screens.textSizes.subtitle", &t.subtitle, 6, 160},
        {"screens.textSizes.heading", &t.heading, 6, 160},
        {"screens.textSizes.title", &t.title, 6, 160},
    };
    const ColorKey colors[] = {
        {"screens.palette.panel", &st.panel},
        {"screens.palette.card", &st.card},
        {"screens.palette.cardSolid", &st.cardSolid},
        {"screens.palette.veil", &st.veil},
        {"screens.palette.popupVeil", &st.popupVeil},
        {"screens.palette.accent", &st.accent},
        {"screens.palette.onAccent", &st.onAccent},
        {"screens.palette.secondary", &st.secondary},
        {"screens.palette.muted", &st.muted},
        {"screens.palette.subtle", &st.subtle},
        {"screens.palette.text", &st.text},
        {"screens.palette.playerHighlight", &st.playerHighlight},
        {"screens.palette.playerRow", &st.playerRow},
        {"screens.palette.field", &st.field},
        {"screens.palette.dismiss", &st.dismiss},
        {"screens.palette.offer", &st.offer},
        {"screens.palette.onOffer", &st.onOffer},
        {"screens.palette.like", &st.like},
        {"screens.palette.follow", &st.follow},
        {"screens.palette.joystickBase", &st.joystickBase},
        {"screens.palette.joystickStick", &st.joystickStick},
        {"screens.palette.boostFace", &st.boostFace},
        {"screens.palette.boostRing", &st.boostRing},
        {"screens.palette.boostSpent", &st.boostSpent},
        {"screens.palette.boostBarBack", &st.boostBarBack},
        {"screens.palette.boostBarGlow", &st.boostBarGlow},
    };
    if (!r.vec2("screens.referenceResolution", s.referenceResolution, 320, 7680) ||
        !r.vec2("screens.sidewaysArea", s.sidewaysArea, 320, 7680) ||
        !r.vec2("screens.uprightArea", s.uprightArea, 320, 7680))
        return false;
    for (const FloatKey& f : floats)
        if (!r.number(f.key, *f.out, f.min, f.max)) return false;
    for (const ColorKey& k : colors)
        if (!r.color(k.key, *k.out)) return false;
    return r.vec2("screens.margin", st.margin, 0, 200) &&
           r.integer("screens.nameLimit", s.nameLimit, 1, 32) &&
           r.integer("screens.logo.width", s.logoWidth, 16, 1024) &&
           r.integer("screens.logo.height", s.logoHeight, 16, 1024) &&
           r.integer("screens.logo.paddingX", s.logoPaddingX, 0, 1000) &&
           r.integer("screens.logo.paddingY", s.logoPaddingY, 0, 1000);
}

} // namespace

std::vector<SceneConfig::PiecePool> SceneConfig::piecePoolsFor(std::span<const PieceKind> kinds, int bots) {
    std::vector<PiecePool> pools;
    for (const PieceKind& kind : kinds)
        pools.push_back({&kind, kind.copiesPerBot * std::max(bots, MatchSetup::BASE_BOT_COUNT)});
    return pools;
}

const SceneConfig::PiecePool* SceneConfig::piecePool(std::string_view poolName) const {
    for (const PiecePool& pool : piecePools)
        if (pool.kind->poolName == poolName) return &pool;
    return nullptr;
}

SceneConfig::PiecePool* SceneConfig::piecePool(std::string_view poolName) {
    return const_cast<PiecePool*>(std::as_const(*this).piecePool(poolName));
}

std::optional<SceneConfig> SceneConfig::parse(const std::string& jsonText, std::string& error, int botCount,
                                              std::span<const PieceKind> kinds) {
    error.clear();
    std::string why;
    std::optional<json> document = parseJsonDocument(jsonText, why);
    if (!document) {
        error = "scene.json: " + why;
        return std::nullopt;
    }
    const json& root = *document;
    if (!root.is_object()) {
        error = "scene.json: not a JSON object";
        return std::nullopt;
    }
    SceneConfig c;
    Reader r{root, error};
    if (readMatch(r, c) && readBots(r, c, botCount, kinds) && readColors(r, c) && readDifficulty(r, c) &&
        readWorld(r, c) && readScreens(r, c) && checkTogether(r, c))
        return c;
    return std::nullopt;
}

bool readTextFile(const std::string& path, std::string& out, std::string& error, size_t maxBytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Only a regular file of bounded size: a device or a huge file is refused before reading.
    if (!fs::is_regular_file(path, ec)) {
        error = "cannot read " + path + " (not a regular file)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    out.assign(maxBytes + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    const size_t got = static_cast<size_t>(in.gcount());
    if (got > maxBytes) {
        out.clear();
        error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    out.resize(got);
    return true;
}

std::optional<SceneConfig> SceneConfig::load(const std::string& path, std::string& error, int botCount,
                                             std::span<const PieceKind> kinds) {
    std::string text;
    if (!readTextFile(path, text, error)) return std::nullopt;
    return parse(text, error, botCount, kinds);
}

} // namespace vl
