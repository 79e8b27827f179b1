#include "app/SceneBuilder.h"

#include "app/SceneParts.h"
#include "hud/MenuShortcuts.h"
#include "match/GameManager.h"
#include "platform/render/Render.h"
#include "platform/ui/UI.h"
#include "services/AttributionHandler.h"
#include "services/CaptureScreenshot.h"
#include "services/FacebookAnalytic.h"
#include "services/NotificationHandler.h"

namespace vl {

namespace {

// The canvas every screen hangs from, the screenshot service that draws over it,
// and the UI event system.
void buildCanvas(SceneBuild& b) {
    GameObject* canvasObj = b.ui.fill("Canvas", nullptr);
    b.canvas = canvasObj;
    b.refs.canvas = canvasObj->addComponent<Canvas>();
    const ScreenTuning& screens = b.config.screens;
    b.refs.canvas->referenceResolution = screens.referenceResolution;
    b.refs.canvas->matchWidthOrHeight = screens.matchWidthOrHeight;
    b.refs.canvas->sidewaysArea = screens.sidewaysArea;
    b.refs.canvas->uprightArea = screens.uprightArea;
    auto* capture = b.scene.createObject("CaptureScreenshot")->addComponent<CaptureScreenshot>();
    capture->cs = b.refs.canvas;
    capture->iconTexture = CaptureScreenshot::drawLogo(screens.logoWidth, screens.logoHeight);
    capture->paddingX = screens.logoPaddingX;
    capture->paddingY = screens.logoPaddingY;
    b.refs.capture = capture;
    b.gm->eventSystem = b.scene.createObject("EventSystem")->addComponent<EventSystem>();
}

// Enter, Start and A on whichever screen is up.
void buildMenuShortcuts(SceneBuild& b) {
    auto* shortcuts = b.scene.createObject("MenuShortcuts")->addComponent<MenuShortcuts>();
    shortcuts->deadScene = b.gm->deadScene;
    shortcuts->popup = b.gm->screenShotPopUp;
    shortcuts->playButton = b.refs.playButton;
    shortcuts->biggerStartButton = b.refs.biggerStartButton;
    shortcuts->rankings = b.refs.rankings;
    shortcuts->gameManager = b.gm;
}

// The social network, install attribution and push notifications: last, so the
// objects of a seeded match keep their order.
void buildTelemetry(SceneBuild& b) {
    b.refs.facebook = b.scene.createObject("FacebookAnalytic")->addComponent<FacebookAnalytic>();
    b.refs.attribution = b.scene.createObject("AttributionHandler")->addComponent<AttributionHandler>();
    b.scene.createObject("NotificationHandler")->addComponent<NotificationHandler>();
}

} // namespace

GameSceneRefs buildGameScene(Scene& s, const SceneConfig& cfg, const std::string& nickNames) {
    GameSceneRefs refs;
    SceneBuild b(s, cfg, refs);
    // Match flow first: the knights' enable steps read the match manager.
    buildMatch(b, nickNames);
    buildCamera(b);
    buildPlayer(b);
    buildCanvas(b);
    // The screens, back to front: a later screen draws over an earlier one.
    buildHud(b);
    buildRecordsScreen(b);
    buildSettingsCard(b);
    buildHowToCard(b);
    buildCrossPromotion(b);
    buildScreenshotPopup(b);
    buildRankings(b);
    buildToast(b);
    buildAdCard(b);
    buildMenuShortcuts(b);
    buildTelemetry(b);
    return refs;
}

} // namespace vl
