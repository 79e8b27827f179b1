/*
 * Requests are recorded at once, but their outcomes are worked out only when poll() runs the
 * queued work, so the flags count as they stand then.
 */
#include "platform/sdk/RecordingGameService.h"

#include <utility>

namespace vl {

void RecordingGameService::authenticate(Done done) {
    ++authenticateCalls_;
    pending_.push(
        [this] {
            // A failed sign-in also signs out a player who was signed in.
            authenticated_ = signInSucceeds_;
            return authenticated_;
        },
        std::move(done));
}

void RecordingGameService::reportScore(std::string_view leaderboardId, int64_t value, Done done) {
    scores_.push_back({std::string(leaderboardId), value});
    // Queued behind a sign-in, this sees its result within the same poll().
    pending_.push([this] { return authenticated_ && reportsSucceed_; }, std::move(done));
}

void RecordingGameService::reportProgress(std::string_view achievementId, double percent, Done done) {
    progress_.push_back({std::string(achievementId), percent});
    pending_.push([this] { return authenticated_ && reportsSucceed_; }, std::move(done));
}

void RecordingGameService::submitMatch(std::string recordBytes, Done done) {
    matches_.push_back(std::move(recordBytes));
    // Unlike scores and progress, a match needs no signed-in player.
    pending_.push([this] { return reportsSucceed_; }, std::move(done));
}

// Queued outcomes, sign-in state and configuration stay.
void RecordingGameService::clearRecords() {
    authenticateCalls_ = 0;
    scores_.clear();
    progress_.clear();
    matches_.clear();
    leaderboardUIRequests_ = 0;
    achievementsUIRequests_ = 0;
}

} // namespace vl
