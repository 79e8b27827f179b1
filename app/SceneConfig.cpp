#include "app/SceneConfig.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace vl {

namespace {

using json = nlohmann::json;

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
    bool fail(const char* key, const char* what) {
        if (error.empty()) error = std::string("scene.json: \"") + key + "\" " + what;
        return false;
    }
    bool number(const char* key, float& out) {
        const json* n = at(key);
        if (!n) return false;
        if (!n->is_number()) return fail(key, "must be a number");
        double v = n->get<double>();
        if (!std::isfinite(v) || std::fabs(v) > 1e6)
            return fail(key, "must be a finite number of sensible size");
        out = static_cast<float>(v);
        return true;
    }
    bool positive(const char* key, float& out) {
        if (!number(key, out)) return false;
        return out > 0 ? true : fail(key, "must be greater than 0");
    }
    bool integer(const char* key, int& out, int min, int max) {
        const json* n = at(key);
        if (!n) return false;
        if (!n->is_number_integer()) return fail(key, "must be a whole number");
        long long v = n->get<long long>();
        if (v < min || v > max) {
            std::string what = "must be between " + std::to_string(min) + " and " + std::to_string(max);
            if (error.empty()) error = std::string("scene.json: \"") + key + "\" " + what;
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
};

} // namespace

std::optional<SceneConfig> SceneConfig::parse(const std::string& jsonText, std::string& error) {
    error.clear();
    json root = json::parse(jsonText, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "scene.json: not a JSON object";
        return std::nullopt;
    }
    SceneConfig c;
    Reader r{root, error};
    bool ok = r.number("arena.min_x", c.minX) && r.number("arena.max_x", c.maxX) &&
              r.number("arena.min_y", c.minY) && r.number("arena.max_y", c.maxY) &&
              r.positive("fighter.initialMoveSpeed", c.initialMoveSpeed) &&
              r.positive("fighter.initialSpearSize", c.initialSpearSize) &&
              r.positive("fighter.initialRotateSpeed", c.initialRotateSpeed) &&
              r.positive("fighter.maxSpearSize", c.maxSpearSize) &&
              r.number("fighter.moveSpeedDivider", c.moveSpeedDivider) &&
              r.number("fighter.rotateSpeedDivider", c.rotateSpeedDivider) &&
              r.integer("controllerType", c.controllerType, 0, 1) &&
              r.positive("initialZoomFactor", c.initialZoomFactor) &&
              r.integer("pools.Knight", c.knightPoolSize, 40, 1000) &&
              r.integer("pools.BoostPiece", c.piecePoolSize, 30, 100000) &&
              r.positive("bot.movementDecisionRate", c.movementDecisionRate) &&
              r.number("piece.linearDamping", c.pieceDamping);
    if (!ok) return std::nullopt;

    if (c.moveSpeedDivider == 0) return r.fail("fighter.moveSpeedDivider", "must not be 0"), std::nullopt;
    if (c.rotateSpeedDivider == 0) return r.fail("fighter.rotateSpeedDivider", "must not be 0"), std::nullopt;
    if (c.maxSpearSize < c.initialSpearSize)
        return r.fail("fighter.maxSpearSize", "must not be below initialSpearSize"), std::nullopt;
    // Spawning keeps 10 units inside the bounds, piece respawn 15, and a bot placed
    // near the player needs room outside a 15-unit square: ask for at least 70 units.
    if (c.maxX - c.minX < 70)
        return r.fail("arena.max_x", "must be at least 70 units right of min_x"), std::nullopt;
    if (c.maxY - c.minY < 70)
        return r.fail("arena.max_y", "must be at least 70 units above min_y"), std::nullopt;
    if (c.pieceDamping < 0) return r.fail("piece.linearDamping", "must not be negative"), std::nullopt;

    const json* colors = r.at("colors");
    if (!colors) return std::nullopt;
    if (!colors->is_array() || colors->empty() || colors->size() > 64)
        return r.fail("colors", "must be a list of 1 to 64 colours"), std::nullopt;
    for (const json& entry : *colors) {
        Color col;
        if (!entry.is_string() || !Color::fromHex(entry.get<std::string>().c_str(), col))
            return r.fail("colors", "must hold \"#RRGGBB\" or \"#RRGGBBAA\" texts"), std::nullopt;
        c.colors.push_back(col);
    }

    const json* diff = r.at("bot.difficulty");
    if (!diff) return std::nullopt;
    static const char* const kNames[] = {"Dumb", "Easy", "Normal", "Hard", "Hunter"};
    bool found = false;
    if (diff->is_string()) {
        for (int i = 0; i < 5; ++i) {
            if (diff->get<std::string>() == kNames[i]) {
                c.difficulty = static_cast<AIDifficulty>(i);
                found = true;
            }
        }
    }
    if (!found)
        return r.fail("bot.difficulty", "must be one of Dumb, Easy, Normal, Hard, Hunter"), std::nullopt;
    return c;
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

std::optional<SceneConfig> SceneConfig::load(const std::string& path, std::string& error) {
    std::string text;
    if (!readTextFile(path, text, error)) return std::nullopt;
    return parse(text, error);
}

} // namespace vl
