#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"

namespace vl {

class GameService;

// Signs the player in to the platform's game service, remembers the sign-in across
// launches, submits the bests to the three leaderboards and reports achievements.
// Without a game service every operation does nothing.
class SocialPlatformsManager : public Behaviour<SocialPlatformsManager> {
public:
    using Callback = std::function<void(bool)>;

    static SocialPlatformsManager* instance;

    std::string scoreLeaderboardID;
    std::string surviveTimeLeaderboardID;
    std::string killCountLeaderboardID;

    // The real leaderboard ids belong to the deployment: the app fills these before the
    // scene starts, and the start step takes them after clearing the ids.
    struct Settings {
        std::string scoreLeaderboardID;
        std::string surviveTimeLeaderboardID;
        std::string killCountLeaderboardID;
    };
    Settings settings;
    // The bytes of the match record file written when the match ended, for a service
    // that ranks only the matches it has replayed. The app supplies it; empty: none sent.
    std::function<std::string()> matchRecord;

    [[nodiscard]] bool IsAuthenticated() const;
    // The stored "Logedin" flag: true only when it holds exactly 1.
    [[nodiscard]] bool isLoggedIn() const;
    void setLoggedIn(bool value);

    void awake() override;
    void start() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

    void Authenticate(Callback callback = nullptr);
    // The callbacks of the submissions are accepted for the callers' sake and never called.
    void SendHighscore(int score, Callback callback = nullptr);
    void SendBestSurviveTime(int surviveTime, Callback callback = nullptr);
    void SendKillCount(int killCount, Callback callback = nullptr);
    void SendDatasToStore();
    // Hands the finished match's record to the game service (see `matchRecord`).
    void SendMatchRecord();
    void ShowLeaderboard();
    void ShowAchievements();
    void ReportProgress(const std::string& achievementId, float progress);
    void ReportListedAchievements(const std::vector<std::pair<std::string, int>>& dict, int count);

private:
    static GameService* service();
    void sendScore(const std::string& leaderboardId, int value);
    // Results arrive on later frames; callbacks check this token so a removed manager is never touched.
    std::shared_ptr<int> alive_;
};

} // namespace vl
