#pragma once

#include "platform/sdk/GameService.h"
#include "platform/sdk/PendingResults.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vl {

// The desktop game service: a local player, leaderboards and achievements
// kept in an SQLite file (the app passes the stored preferences' file; the
// tables here are gs_scores, gs_achievements and gs_player). The tables are
// checked and created in one transaction, by the game that holds the data
// folder (DataFolder), so two starts never race to create them.
//
// - Sign-in of the local player succeeds unless it is set to fail (tests).
//   The signed-in state and the player's name are saved in the file, so a
//   player who signed in stays signed in on the next run.
// - Every reported score is kept (board, value, time); bestEntries() ranks
//   them. Achievement progress only ever goes up and is clamped to [0, 100].
// - The leaderboard and achievements "UI" is the game's own screen: asking to
//   show it raises a flag the app reads and clears.
// - Requests are carried out when poll() delivers them (or, failing that,
//   when the service is destroyed), in the order they were made.
//
// Damage is handled as for the stored preferences: a damaged file is moved
// aside (never deleted) with one warning; one of these tables found with an
// unexpected layout is renamed aside inside the file (gs_scores_damaged_1...)
// and started afresh, leaving other tables in the file untouched. When the
// file cannot be opened or written, requests fail (callbacks get false), one
// error is logged per run of failures, and later requests try again. Nothing
// throws.
class LocalGameService final : public GameService {
public:
    struct Options {
        bool signInFails = false;
        // How long a write waits for another connection to the file.
        int busyTimeoutMs = 250;
        // The local player's name until one is set.
        std::string defaultPlayerName = "Player";
    };

    struct ScoreEntry {
        int64_t value;
        int64_t atUnixMs; // when it was reported
        bool operator==(const ScoreEntry&) const = default;
    };

    explicit LocalGameService(std::string path);
    LocalGameService(std::string path, Options options);
    // Carries out requests still queued (their callbacks are not called).
    ~LocalGameService() override;
    LocalGameService(const LocalGameService&) = delete;
    LocalGameService& operator=(const LocalGameService&) = delete;

    // GameService
    bool isAuthenticated() const override { return authenticated_; }
    void authenticate(Done done) override;
    void reportScore(std::string_view leaderboardId, int64_t value, Done done) override;
    void reportProgress(std::string_view achievementId, double percent, Done done) override;
    // Local boards rank the reported bests; a record has nothing more to give them.
    void submitMatch(std::string recordBytes, Done done) override;
    void showLeaderboardUI() override { leaderboardRequested_ = true; }
    void showAchievementsUI() override { achievementsRequested_ = true; }
    void poll() override;

    // The best `n` scores reported to `board`, highest first; equal values in
    // the order they were reported. Reads the file (not for use mid-match).
    std::vector<ScoreEntry> bestEntries(std::string_view board, int n) const;
    // 0 for an achievement never reported.
    double achievementPercent(std::string_view achievementId) const;

    bool leaderboardRequested() const { return leaderboardRequested_; }
    // Returns whether the leaderboard was asked for, and clears the request.
    bool takeLeaderboardRequest();
    bool achievementsRequested() const { return achievementsRequested_; }
    bool takeAchievementsRequest();

    void setSignInFails(bool fails) { options_.signInFails = fails; }
    // Signs the local player out at once (and on later runs).
    void signOut();
    const std::string& playerName() const { return playerName_; }
    void setPlayerName(std::string_view name);

    const std::string& path() const { return path_; }
    // False while the file cannot be used (the last attempt to open or write it failed).
    bool isAvailable() const { return !failing_; }

private:
    struct Db;

    bool ensureDb();
    bool connect(bool atStartup);
    void savePlayer();
    bool writeFailed(const std::string& doing);
    void noteFailure(const std::string& what);
    void noteSuccess();

    std::string path_;
    Options options_;
    std::unique_ptr<Db> db_;
    bool failing_ = false;

    bool authenticated_ = false;
    std::string playerName_;
    std::map<std::string, double, std::less<>> achievements_;
    bool leaderboardRequested_ = false;
    bool achievementsRequested_ = false;
    PendingResults pending_;
};

} // namespace vl
