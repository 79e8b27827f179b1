/*
 * Checks a stored record and hands out its step times one by one. open() has to succeed before
 * nextStep() walks the runs of equal step times; caughtUp() reads the count of steps that
 * nextStep() keeps.
 */
#include "app/MatchWatch.h"

#include <algorithm>

#include "platform/sdk/Analytics.h"
#include "platform/sdk/GameService.h"
#include "platform/store/KeyValueStore.h"

namespace vl {

bool MatchWatch::open(const std::string& bytes, std::uint64_t assetsHash, int botCount, std::string& why) {
    if (!readMatchRecord(bytes, record, why)) return false;
    if (record.assetsHash != assetsHash || record.botCount != botCount) {
        why = "the match was played with other game files or another number of bots";
        return false;
    }
    if (record.matchesEnded == 0 || record.steps == 0) {
        why = "the record holds no match that ended";
        return false;
    }
    return true;
}

bool MatchWatch::nextStep(float& dt) {
    const auto& runs = record.stepRuns;
    // A loop, so that runs with a count of zero are passed over as well.
    while (run_ < runs.size() && usedInRun_ >= runs[run_].count) {
        ++run_;
        usedInRun_ = 0;
    }
    if (run_ >= runs.size() || stepped >= record.steps) return false;
    dt = runs[run_].dt;
    ++usedInRun_;
    ++stepped;
    return true;
}

float MatchWatch::caughtUp() const {
    // The last match lasted about its survival time and the death shown after it.
    const double lastMatch = 60.0 * (std::max(0, record.records.seconds) + 2);
    // With 12000 steps and 58 seconds survived, 12000 - 3600 leaves 8400, so 4200 steps give 0.5.
    // The floor of 1 keeps the divisor positive.
    const double before = std::max(1.0, double(record.steps) - lastMatch);
    return static_cast<float>(std::min(0.99, double(stepped) / before));
}

} // namespace vl
