#pragma once

#include "platform/sdk/GameService.h"
#include "platform/sdk/PendingResults.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vl {

// Test double: records every request and answers them from poll() like the
// real thing. Sign-in succeeds unless told otherwise; reports succeed while
// the player is signed in (and reports have not been told to fail).
class RecordingGameService final : public GameService {
public:
    struct ScoreReport {
        std::string leaderboardId;
        int64_t value;
        bool operator==(const ScoreReport&) const = default;
    };
    struct ProgressReport {
        std::string achievementId;
        double percent;
        bool operator==(const ProgressReport&) const = default;
    };

    // Configuration.
    void setSignInSucceeds(bool succeeds) { signInSucceeds_ = succeeds; }
    void setReportsSucceed(bool succeed) { reportsSucceed_ = succeed; }
    // Signs the player in or out at once, as if it happened elsewhere.
    void setAuthenticated(bool authenticated) { authenticated_ = authenticated; }

    // GameService
    bool isAuthenticated() const override { return authenticated_; }
    void authenticate(Done done) override;
    void reportScore(std::string_view leaderboardId, int64_t value, Done done) override;
    void reportProgress(std::string_view achievementId, double percent, Done done) override;
    void submitMatch(std::string recordBytes, Done done) override;
    void showLeaderboardUI() override { ++leaderboardUIRequests_; }
    void showAchievementsUI() override { ++achievementsUIRequests_; }
    void poll() override { pending_.deliver(); }

    // What was asked, in order.
    int authenticateCalls() const { return authenticateCalls_; }
    const std::vector<ScoreReport>& scores() const { return scores_; }
    const std::vector<ProgressReport>& progress() const { return progress_; }
    const std::vector<std::string>& matches() const { return matches_; }
    bool leaderboardUIRequested() const { return leaderboardUIRequests_ > 0; }
    bool achievementsUIRequested() const { return achievementsUIRequests_ > 0; }
    int leaderboardUIRequests() const { return leaderboardUIRequests_; }
    int achievementsUIRequests() const { return achievementsUIRequests_; }
    // Outcomes waiting for poll().
    std::size_t pendingResults() const { return pending_.size(); }
    void clearRecords();

private:
    bool signInSucceeds_ = true;
    bool reportsSucceed_ = true;
    bool authenticated_ = false;
    int authenticateCalls_ = 0;
    std::vector<ScoreReport> scores_;
    std::vector<ProgressReport> progress_;
    std::vector<std::string> matches_;
    int leaderboardUIRequests_ = 0;
    int achievementsUIRequests_ = 0;
    PendingResults pending_;
};

} // namespace vl
