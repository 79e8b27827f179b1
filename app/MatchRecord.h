#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "steering/PlayerController.h"

namespace vl {

// The records a match ended with, as its game over stored them.
struct MatchRecords {
    std::int32_t kills = 0, score = 0, seconds = 0;
    bool operator==(const MatchRecords&) const = default;
};

// A stored value the game read as it started (the tutorial seen, the colour, the bests...).
struct StoredValue {
    std::string key;
    bool isText = false;
    std::int32_t number = 0;
    std::string text;
};

// What came into the run from outside it besides the player's control, at a step.
enum class RecordAction : std::uint8_t {
    Press = 1,       // a button pressed between steps (pointer, keyboard): arg = its object's place
    PressInStep = 2, // a button the autopilot pressed inside the step
    CloseTutorialInStep = 3,
    Pause = 4, // the app went to the background / came back, between steps
    Resume = 5,
    Submit = 6, // the menu keys of the step (Enter, Escape and the gamepad's)
    Cancel = 7,
    Typed = 8, // the name field's text as typed between steps: arg = its length, its bytes follow
};

// One run of the game from its scene's start to the end of a match, enough to play it
// again exactly: the seed, what the run read at start, the steps with the player's
// control, the presses from outside, checkpoints, and the records it ended with.
//
// Bytes, little-endian: "VLRECORD", u16 version, the build's identity, u64 seed,
// i32 bot count, u64 hash of the assets, u8 ads on, f64 ad load seconds, the daily
// arena's day, u8 continued session, the owner, the stored values, u32 steps, u32 matches ended, i32 kills,
// score, seconds, u64 transform hash, then four sections (each a varint length and its bytes): step lengths
// (runs of varint count, f32), controls (runs of varint count*2+boost, i8, i8), actions (varint step, u8
// kind, varint arg, the text of a Typed one) and checks (every 60 steps the u64 transform hash; every 300
// also a varint fighter count and a u16 digest each); last an FNV-1a 64 of it all.
struct MatchRecord {
    static constexpr std::uint16_t VERSION = 1;
    static constexpr std::size_t MAX_BYTES = 8u << 20;
    static constexpr std::uint32_t MAX_STEPS = 60u * 60 * 60 * 24; // a day of play
    static constexpr std::uint32_t WORLD_CHECK_STEPS = 60;
    static constexpr std::uint32_t FIGHTER_CHECK_STEPS = 300;
    static constexpr std::size_t MAX_FIGHTERS = 4001;
    static constexpr std::size_t MAX_STORED_VALUES = 64;
    static constexpr std::size_t MAX_TEXT = 256;

    std::uint16_t version = VERSION;
    std::string build;
    std::uint64_t seed = 1;
    std::int32_t botCount = 0; // 0: the scene file's
    std::uint64_t assetsHash = 0;
    bool adsEnabled = true;
    double adLoadSeconds = 2;
    // The daily arena's day ("YYYY-MM-DD"; empty: the open arena), and whether the scene was
    // a changed arena of a running session (no new session; its match started at once).
    std::string dailyDate;
    bool continuedSession = false;
    // The online player whose match it is, as the game service named it when the record
    // was written (empty: none yet); a server ranks a record only for that player.
    std::string owner;
    std::vector<StoredValue> stored;
    std::uint32_t steps = 0;
    std::uint32_t matchesEnded = 0;
    MatchRecords records;
    std::uint64_t transformHash = 0;
    // The four sections as they are stored.
    std::string stepBytes, controlBytes, actionBytes, checkBytes;

    // Decoded by readMatchRecord.
    struct StepRun {
        float dt;
        std::uint32_t count;
    };
    struct ControlRun {
        PlayerControl control;
        std::uint32_t count;
    };
    struct Action {
        std::uint32_t step;
        RecordAction kind;
        std::uint32_t arg;
        std::string text; // Typed
    };
    struct Check {
        std::uint32_t step; // after this many steps
        std::uint64_t transformHash;
        std::vector<std::uint16_t> fighters; // empty between fighter checks
    };
    std::vector<StepRun> stepRuns;
    std::vector<ControlRun> controlRuns;
    std::vector<Action> actions;
    std::vector<Check> checks;
};

// This build: the game's version, the compiler and the options that change float results.
[[nodiscard]] const std::string& buildIdentity();

// The encoding of a record's sections, shared by the recorder and the reader.
namespace record {
void putVarint(std::string& out, std::uint64_t v);
void putStepRun(std::string& out, float dt, std::uint32_t count);
void putControlRun(std::string& out, PlayerControl c, std::uint32_t count);
void putAction(std::string& out, std::uint32_t step, RecordAction kind, std::uint32_t arg);
void putTyped(std::string& out, std::uint32_t step, std::string_view text);
void putU64(std::string& out, std::uint64_t v);
void putU16(std::string& out, std::uint16_t v);
[[nodiscard]] std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = 0xcbf29ce484222325ull);
} // namespace record

// The header and the stored sections into bytes (the decoded lists are not read).
[[nodiscard]] std::string encodeMatchRecord(const MatchRecord& r);

// Checks a record whole without running it: the magic, the version, the sizes, every
// section decoded and consistent with the header, the checksum. False with one line.
[[nodiscard]] bool readMatchRecord(std::string_view bytes, MatchRecord& out, std::string& error);

} // namespace vl
