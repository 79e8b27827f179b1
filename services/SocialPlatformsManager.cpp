/*
 * Links the game to the platform's game service for sign-in, leaderboards, match records and
 * achievements. Awake claims the single instance and makes the lifetime token; start then copies
 * the ids from the settings and signs in again if the stored flag is 1. Submissions go by the
 * service's live sign-in state, not by that flag, and are dropped when it is signed out. The two
 * Show methods sign in first when needed and carry on from the sign-in callback.
 */
#include "services/SocialPlatformsManager.h"

#include <cstdint>

#include "base/PrefKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/sdk/GameService.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"

namespace vl {

SocialPlatformsManager* SocialPlatformsManager::instance = nullptr;

GameService* SocialPlatformsManager::service() { return Services::gameService(); }

bool SocialPlatformsManager::IsAuthenticated() const {
    GameService* gs = service();
    return gs && gs->isAuthenticated();
}

bool SocialPlatformsManager::isLoggedIn() const { return Services::prefs().getInt(PrefKeys::Logedin) == 1; }

void SocialPlatformsManager::setLoggedIn(bool value) {
    Services::prefs().setInt(PrefKeys::Logedin, value ? 1 : 0);
}

void SocialPlatformsManager::awake() {
    if (instance != nullptr && instance != this) {
        // A duplicate leaves before it has a token, so a sign-in answer that reaches it counts as
        // expired.
        scene()->destroy(gameObject());
        return;
    }
    instance = this;
    alive_ = std::make_shared<int>(0);
}

void SocialPlatformsManager::start() {
    if (instance != this) return; // a duplicate on its way out
    scoreLeaderboardID.clear();
    surviveTimeLeaderboardID.clear();
    killCountLeaderboardID.clear();
    scoreLeaderboardID = settings.scoreLeaderboardID;
    surviveTimeLeaderboardID = settings.surviveTimeLeaderboardID;
    killCountLeaderboardID = settings.killCountLeaderboardID;
    if (isLoggedIn()) Authenticate();
}

void SocialPlatformsManager::onDestroy() {
    // This is the one strong reference, so pending sign-in callbacks see their weak copies expire
    // and return before using this object.
    alive_.reset();
    if (instance == this) instance = nullptr;
}

void SocialPlatformsManager::onApplicationPause(bool paused) {
    // Without a service there is no sign-in state to take: keep what was stored.
    if (!paused || !service() || instance != this) return;
    // Stores the live state, so a player who has signed out of the service is not signed in at the
    // next start.
    setLoggedIn(IsAuthenticated());
}

void SocialPlatformsManager::Authenticate(Callback callback) {
    GameService* gs = service();
    // The callback is not called on this path, which is why the Show methods test for both cases
    // before calling.
    if (!gs || gs->isAuthenticated()) return;
    std::weak_ptr<int> alive = alive_;
    gs->authenticate([this, alive, callback = std::move(callback)](bool ok) {
        if (alive.expired()) return;
        // Failure keeps the old flag until the next pause stores the live state.
        if (ok) setLoggedIn(true);
        if (callback) callback(ok);
    });
}

void SocialPlatformsManager::sendScore(const std::string& leaderboardId, int value) {
    if (!IsAuthenticated()) return;
    service()->reportScore(leaderboardId, static_cast<std::int64_t>(value), [](bool) {});
}

void SocialPlatformsManager::SendHighscore(int score, Callback) { sendScore(scoreLeaderboardID, score); }

void SocialPlatformsManager::SendBestSurviveTime(int surviveTime, Callback) {
    sendScore(surviveTimeLeaderboardID, surviveTime);
}

void SocialPlatformsManager::SendKillCount(int killCount, Callback) {
    sendScore(killCountLeaderboardID, killCount);
}

void SocialPlatformsManager::SendDatasToStore() {
    KeyValueStore& prefs = Services::prefs();
    SendHighscore(prefs.getInt(PrefKeys::BestScore));
    SendBestSurviveTime(prefs.getInt(PrefKeys::BestSurviveTime));
    SendKillCount(prefs.getInt(PrefKeys::BestKill));
}

void SocialPlatformsManager::SendMatchRecord() {
    // Signed out, the record is not even requested, as it could not be sent.
    if (!matchRecord || !IsAuthenticated()) return;
    std::string bytes = matchRecord();
    if (!bytes.empty()) service()->submitMatch(std::move(bytes), [](bool) {});
}

void SocialPlatformsManager::ShowLeaderboard() {
    GameService* gs = service();
    if (!gs) return;
    if (gs->isAuthenticated()) {
        gs->showLeaderboardUI();
        return;
    }
    // Bests made while signed out reach the service before its screen opens.
    Authenticate([this](bool ok) {
        if (!ok) return;
        SendDatasToStore();
        // The service is fetched again because the answer can come frames later, when the earlier
        // pointer may no longer hold.
        if (GameService* now = service()) now->showLeaderboardUI();
    });
}

void SocialPlatformsManager::ShowAchievements() {
    GameService* gs = service();
    if (!gs) return;
    if (gs->isAuthenticated()) {
        gs->showAchievementsUI();
        return;
    }
    Authenticate([](bool ok) {
        if (!ok) return;
        if (GameService* now = service()) now->showAchievementsUI();
    });
}

void SocialPlatformsManager::ReportProgress(const std::string& achievementId, float progress) {
    if (!IsAuthenticated()) return;
    service()->reportProgress(achievementId, static_cast<double>(progress), [](bool ok) {
        Log::info(ok ? "achivement progress : SUCCESS" : "achivement progress : FAIL");
    });
}

void SocialPlatformsManager::ReportListedAchievements(const std::vector<std::pair<std::string, int>>& dict,
                                                      int count) {
    for (const auto& [id, threshold] : dict) {
        // The threshold itself counts: with thresholds 10, 50 and 100, a count of 50 reports the
        // first two, and does so again on each call.
        if (count >= threshold) ReportProgress(id, 100);
    }
}

} // namespace vl
