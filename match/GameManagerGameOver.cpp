#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Render.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"
#include "services/SocialPlatformsManager.h"
#include "steering/PlayerController.h"

namespace vl {

// Runs to its end in the frame it is started in: it has no waits.
Routine GameManager::getDeadSceneCoroutine() {
    KeyValueStore& prefs = Services::prefs();
    Analytics& analytics = Services::analytics();
    const int kills = playerKillCount;
    const int score = playerScore;
    const int seconds = truncSaturated(playerDieTime);

    deadSceneInputField->setText(prefs.getString(PrefKeys::PlayerName));
    analytics.designEvent("GD_playSessionTime", playerDieTime);
    playerController->gameCamera->orthographicSize = playerController->initialZoomFactor;

    startBiggerArea->setActive(isStartBiggerReady);
    defaultPlayButton->setActive(!isStartBiggerReady);

    prefs.setInt(PrefKeys::TotalKillCount, addSaturated(prefs.getInt(PrefKeys::TotalKillCount), kills));

    setNumberText(lastKillText, kills);
    setNumberText(lastPlayerScoreText, score);
    setNumberText(lastSurviveTimeText, seconds, "s");
    prefs.setInt(PrefKeys::LastKill, kills);
    prefs.setInt(PrefKeys::LastScore, score);
    prefs.setInt(PrefKeys::LastSurviveTime, seconds);

    // Only a strictly better result is a new best.
    SocialPlatformsManager* social = SocialPlatformsManager::instance;
    if (prefs.getInt(PrefKeys::BestKill) < kills) {
        prefs.setInt(PrefKeys::BestKill, kills);
        analytics.designEvent("GD_BestKill", static_cast<float>(kills));
        if (social) social->SendKillCount(kills);
    }
    if (prefs.getInt(PrefKeys::BestScore) < score) {
        prefs.setInt(PrefKeys::BestScore, score);
        analytics.designEvent("GD_BestScore", static_cast<float>(score));
        if (social) social->SendHighscore(score);
    }
    if (prefs.getInt(PrefKeys::BestSurviveTime) < seconds) {
        prefs.setInt(PrefKeys::BestSurviveTime, seconds);
        analytics.designEvent("GD_BestSurviveTime", static_cast<float>(seconds));
        if (social) social->SendBestSurviveTime(seconds);
    }

    // Every match, best or not: an online service ranks the record only once it has replayed it.
    if (social) social->SendMatchRecord();

    setNumberText(bestKillText, prefs.getInt(PrefKeys::BestKill));
    setNumberText(bestPlayerScoreText, prefs.getInt(PrefKeys::BestScore));
    setNumberText(bestSurviveTimeText, prefs.getInt(PrefKeys::BestSurviveTime), "s");

    analytics.designEvent("GD_Kills", static_cast<float>(kills));
    analytics.designEvent("GD_Score", static_cast<float>(score));
    analytics.designEvent("GD_Survivetime", static_cast<float>(seconds));

    inGameScene->setActive(false);
    deadScene->setActive(true);
    prefs.setInt(PrefKeys::IsFirstPlay, 1);
    playerDieTime = 0;
    // Usually started on the player's knight: switching it off ends this routine once it
    // returns, so the last steps below still run.
    player->gameObject()->setActive(false);
    isStartBiggerReady = true;
    OnGameEnd.raise();
    co_return;
}

} // namespace vl
