#include "match/GameManager.h"

#include <filesystem>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderWorld.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/ShareSheet.h"
#include "services/MyAds.h"
#include "services/SocialPlatformsManager.h"
#include "services/Utils2.h"

namespace vl {

void GameManager::ShowIncentivizedAd() {
    Services::analytics().designEvent("UI_Button_StartBigger_Play");
    showAndRenewInterstitial();
    startGame();
}

void GameManager::showAndRenewInterstitial() { MyAds::showAndRenew(); }

void GameManager::CloseStartBigger() {
    startBiggerArea->setActive(false);
    defaultPlayButton->setActive(true);
}

void GameManager::getScreenshotScreen() {
    inGameScene->setActive(false);
    deadScene->setActive(false);
    Services::analytics().designEvent("UI_POPUP_Leaderboard");
    screenShotPopUp->setActive(true);
}

void GameManager::closeScreenShotScreen() {
    screenShotPopUp->setActive(false);
    deadScene->setActive(true);
}

void GameManager::shareScreenShotFacebook() {
    Services::analytics().designEvent("UI_Button_Facebook_Screenshot");
    startRoutine(TakeSSAndShare());
    closeScreenShotScreen();
}

void GameManager::shareScreenShotTwitter() {
    Services::analytics().designEvent("UI_Button_Twitter_Screenshot");
    closeScreenShotScreen();
}

void GameManager::shareGame() {
    Services::analytics().designEvent("UI_Button_Share_Game_Link");
    startRoutine(TakeSSAndShare());
}

void GameManager::likeFacebook() {
    Services::analytics().designEvent("UI_Button_facebook_like");
    openFacebookPage();
}

void GameManager::openFacebookPage() {
    if (Utils2::instance) Utils2::instance->OpenFacebookPage();
}

void GameManager::getLeaderboard() {
    Services::analytics().designEvent("UI_Button_Leaderboard");
    if (SocialPlatformsManager* social = SocialPlatformsManager::instance) social->ShowLeaderboard();
}

void GameManager::SendAnalyticEvent(const std::string& eventName) {
    Services::analytics().designEvent(eventName);
}

Routine GameManager::TakeSSAndShare() {
    // Capture what the frame of the button press drew, panel changes included.
    co_await endOfFrame();
    captureAndShareScreen();
}

// The drawn frame, as a 24-bit screen-sized image, written as "shared img.png" in the
// cache folder (replacing the last one) and handed to the share sheet.
void GameManager::captureAndShareScreen() {
    RenderWorld* world = RenderWorld::of(scene());
    const std::string& cache = Services::cacheDirectory();
    if (!world || cache.empty()) return;
    const std::string path = (std::filesystem::path(cache) / "shared img.png").string();
    {
        const Image shot = world->captureFrame();
        if (!savePng(shot, path)) {
            Log::warning("the screenshot could not be written to " + path);
            return;
        }
    }
    if (ShareSheet* sheet = Services::shareSheet())
        sheet->share(path, "Play us game", "Can you beat my score!");
}

} // namespace vl
