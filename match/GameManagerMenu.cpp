/*
 * Answers the menu's buttons by switching panels on and off, storing preferences and passing
 * requests to the platform services. Handlers whose outcome would not show in the game report it
 * through say. Both share buttons that take a picture start the TakeSSAndShare coroutine, which
 * waits for the frame's end, writes the screen to a file and hands its path to the share sheet.
 * Settings, tutorial, controls and feedback objects may be absent and are tested before use.
 */
#include "match/GameManager.h"

#include <cstdlib>
#include <filesystem>

#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "match/ControlScheme.h"
#include "match/MenuFeedback.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderWorld.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/ShareSheet.h"
#include "platform/sdk/UrlOpener.h"
#include "platform/store/KeyValueStore.h"
#include "services/MyAds.h"
#include "services/SocialPlatformsManager.h"
#include "services/Utils2.h"

namespace vl {

namespace {
constexpr const char* OPENING_PAGE = "Opening the page\u2026";
constexpr const char* OPENING_STORE = "Opening the store page\u2026";
constexpr const char* NO_PAGE = "No page set up";
constexpr const char* NO_POSTING = "Posting is not available: use SHARE";
constexpr const char* NOT_SAVED = "Screenshot not saved";
// Counted in bytes, not characters, and without the ellipsis put in front of a cut path.
constexpr size_t SHOWN_FOLDER_LENGTH = 44;

// A folder as the player reads it in one line: the home folder as "~", a long
// path cut from the left at a character boundary.
std::string shownFolder(const std::string& path) {
    std::string shown = path;
    const char* home = std::getenv("HOME");
    const std::string_view h = home ? home : "";
    // The slash test keeps a sibling folder from matching: with a home of /home/me, /home/me/x
    // becomes ~/x while /home/me2/x stays whole. An unset, empty or one-character home changes
    // nothing.
    if (h.size() > 1 && shown.size() > h.size() && shown.compare(0, h.size(), h) == 0 &&
        shown[h.size()] == '/')
        shown = "~" + shown.substr(h.size());
    if (shown.size() > SHOWN_FOLDER_LENGTH) {
        size_t cut = shown.size() - SHOWN_FOLDER_LENGTH;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves forward to the
        // next character's start. A path of 60 bytes is cut at 16, or slightly later, and keeps at
        // most its last 44.
        while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            ++cut;
        shown = "\u2026" + shown.substr(cut);
    }
    return shown;
}
} // namespace

void GameManager::say(std::string_view message) {
    if (feedback) feedback->say(message);
}

void GameManager::ShowIncentivizedAd() {
    Services::analytics().designEvent("UI_Button_StartBigger_Play");
    // Nothing here waits for a result from the ad. The head start must follow startGame, because
    // grantHeadStart gives nothing while the player's object is inactive.
    showAndRenewInterstitial();
    startGame();
    grantHeadStart();
}

void GameManager::showAndRenewInterstitial() { MyAds::showAndRenew(); }

void GameManager::grantHeadStart() {
    if (!player->gameObject()->activeSelf()) return;
    // No glow: nothing was killed.
    player->gainScore(static_cast<float>(START_BIGGER_THRESHOLD) / Knight::POINTS_PER_SPEAR_UNIT, true);
    say("+" + std::to_string(START_BIGGER_THRESHOLD) + " head start");
}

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
    // Opening the pop-up hid both scenes, but only the death panel comes back.
    deadScene->setActive(true);
}

void GameManager::shareScreenShotFacebook() {
    Services::analytics().designEvent("UI_Button_Facebook_Screenshot");
    // The routine may start before the pop-up closes: it reads the screen only at the frame's end,
    // after the panels have changed.
    startRoutine(TakeSSAndShare());
    closeScreenShotScreen();
}

void GameManager::shareScreenShotTwitter() {
    Services::analytics().designEvent("UI_Button_Twitter_Screenshot");
    closeScreenShotScreen();
    say(NO_POSTING);
}

void GameManager::shareGame() {
    Services::analytics().designEvent("UI_Button_Share_Game_Link");
    startRoutine(TakeSSAndShare());
}

void GameManager::likeFacebook() {
    Services::analytics().designEvent("UI_Button_facebook_like");
    openFacebookPage();
    // openFacebookPage returns nothing, so the message is chosen by asking Utils2 again whether a
    // page exists.
    say(Utils2::instance && Utils2::instance->hasSocialPage() ? OPENING_PAGE : NO_PAGE);
}

void GameManager::openFacebookPage() {
    if (Utils2::instance) Utils2::instance->OpenFacebookPage();
}

void GameManager::followTwitter() { say(NO_PAGE); }

void GameManager::rateGame(int) {
    // A missing Utils2 and an unset address both give an empty string, so one test covers them.
    const std::string page = Utils2::instance ? Utils2::instance->storePageAddress() : std::string();
    if (page.empty()) {
        say(NO_PAGE);
        return;
    }
    if (UrlOpener* opener = Services::urlOpener()) opener->open(page);
    say(OPENING_STORE);
}

void GameManager::getSettingsScene() {
    if (settingsScene) settingsScene->setActive(true);
}

void GameManager::closeSettingsScene() {
    if (settingsScene) settingsScene->setActive(false);
}

void GameManager::changeController(int id) {
    const ControlChoice choice = ControlChoice::fromId(id);
    // Stores the id of the choice made from the argument, not the argument itself, so the
    // preference and the applied controls agree.
    Services::prefs().setInt(PrefKeys::ControllerId, choice.id());
    if (controls) controls->applyControls(choice);
}

void GameManager::getTutorialScene(int) {
    // One card for the first launch and for a later look: the settings card makes way.
    if (settingsScene) settingsScene->setActive(false);
    if (tutorialScene) tutorialScene->setActive(true);
}

void GameManager::CloseTutorial() {
    if (tutorialScene) tutorialScene->setActive(false);
    // Written at every close, even with no tutorial object in the scene.
    Services::prefs().setInt(PrefKeys::HowToPlaySeen, 1);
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
    // Without a world there is nothing to draw from, and without a cache folder nowhere to write.
    if (!world || cache.empty()) {
        say(NOT_SAVED);
        return;
    }
    const std::string path = (std::filesystem::path(cache) / "shared img.png").string();
    {
        // The enclosing block frees the screen-sized image before the share sheet is called.
        const Image shot = world->captureFrame();
        if (!savePng(shot, path)) {
            Log::warning("screenshot not shared: '" + path + "' could not be written");
            say(NOT_SAVED);
            return;
        }
    }
    ShareSheet* sheet = Services::shareSheet();
    if (sheet) sheet->share(path, "Play us game", "Can you beat my score!");
    // Said after the capture, so the message is not in the picture.
    const std::string told = sheet ? sheet->sharedMessage() : std::string();
    // With no sheet, or one that returns no message, the file is still saved and the player is
    // told its folder.
    say(told.empty() ? "Saved to " + shownFolder(cache) : told);
}

} // namespace vl
