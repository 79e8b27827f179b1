#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/MatchRecord.h"

namespace vl {

// What a record played again gave: its records and the run's, and where they part.
struct ReplayOutcome {
    bool reproduced = false;
    bool sameBuild = true; // made by this very build
    std::uint32_t steps = 0, matchesEnded = 0;
    MatchRecords recorded, replayed;
    std::uint64_t recordedHash = 0, replayedHash = 0;
    // The first step after which the run differs (0: none): the checkpoint that saw it,
    // and the first fighter whose digest differs at the fighter checkpoint after it.
    std::uint32_t differentFrom = 0, differentTo = 0;
    long long fighter = -1;
    std::string fighterName;
    std::string problem; // the inputs did not fit the run (a press of a button not there...)

    // One line for a person: reproduced with the records, or where it first differs.
    [[nodiscard]] std::string line() const;
};

// Plays a record again with no window, on the scene built from `assetsDir`, and compares
// the run with it. False with one line in `error` when the record cannot be played (not
// a record, damaged, of another scene file); true once it ran, reproduced or not. It
// uses the game's single-instance services: one replay at a time in a process.
[[nodiscard]] bool replayRecord(std::string_view bytes, const std::string& assetsDir, ReplayOutcome& out,
                                std::string& error);

} // namespace vl
