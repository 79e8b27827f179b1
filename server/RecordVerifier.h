#pragma once

// What the server asks of a match record before it ranks it: replay it and say whether
// the claimed records of its last match came out again. Each worker thread owns one.

#include <cstdint>
#include <string>
#include <string_view>

namespace vl::server {

struct Verdict {
    bool ok = false;
    std::string reason; // when refused: "unknown build", "damaged record", "did not reproduce: <where>"
    // The claimed records of the record's last match (filled whenever the record could be read).
    std::int64_t score = 0;
    double survivalSeconds = 0;
    std::int64_t kills = 0;
    std::string dailyDay; // "YYYY-MM-DD" for a record of the daily arena, else empty
};

class RecordVerifier {
public:
    virtual ~RecordVerifier() = default;
    // Runs on a worker thread, never on a request; may take as long as a replay takes.
    // `player`: the public id of the player who submitted it.
    virtual Verdict verify(std::string_view bytes, std::string_view player) = 0;
};

} // namespace vl::server
