#pragma once

#include <string>
#include <vector>

#include "app/SceneConfig.h"

namespace vl {

class Scene;
class GameObject;
class GameManager;
class PoolManager;
class AIManager;
class Knight;
class PlayerController;
class Camera;
class CameraFollow;
class Canvas;
class Button;
class InputField;
class SocialPlatformsManager;
class UIText;
class RectLayout;
class LeaderboardScreen;
class CaptureScreenshot;
class Utils2;
class MyAds;
class AdCard;
class Toast;
class HudControls;
class SettingsCard;
class AttributionHandler;
class NameLabels;
class KillFeed;
class DeathCard;
class Minimap;
class OpenView;
class EdgeMarkers;
class CrossPromotionHandler;
class CrossPromotionButton;
class DailyRecords;
class FacebookAnalytic;

// What the app and the tests reach after building the scene.
struct GameSceneRefs {
    GameManager* gameManager = nullptr;
    PoolManager* poolManager = nullptr;
    AIManager* aiManager = nullptr;
    SocialPlatformsManager* social = nullptr;
    Knight* player = nullptr;
    PlayerController* playerController = nullptr;
    Camera* camera = nullptr;
    CameraFollow* cameraFollow = nullptr;
    GameObject* knightTemplate = nullptr;
    std::vector<GameObject*> pieceTemplates; // one for each of the config's piece pools
    Canvas* canvas = nullptr;
    Button* playButton = nullptr;
    Button* dailyButton = nullptr; // beside play: the game wires it to the day's arena
    DailyRecords* dailyRecords = nullptr;
    Button* biggerStartButton = nullptr;
    Button* closeBiggerButton = nullptr;
    Button* leaderboardButton = nullptr;
    Button* shareButton = nullptr;
    InputField* nameField = nullptr;
    LeaderboardScreen* rankings = nullptr;
    CaptureScreenshot* capture = nullptr;
    Utils2* utils = nullptr;
    MyAds* myAds = nullptr;
    // The records screen's other buttons, its settings and how-to cards.
    Button* likeButton = nullptr;
    Button* rateButton = nullptr;
    Button* settingsButton = nullptr;
    Button* shareShotButton = nullptr; // in the screenshot popup
    Button* postShotButton = nullptr;
    SettingsCard* settingsCard = nullptr;
    Button* settingsCloseButton = nullptr;
    Button* howToPlayButton = nullptr; // on the settings card
    Button* howToCloseButton = nullptr;
    HudControls* hudControls = nullptr;
    NameLabels* nameLabels = nullptr;
    // The kill feed and the minimap on the HUD, the death card beside the records.
    KillFeed* killFeed = nullptr;
    Minimap* minimap = nullptr;
    OpenView* openView = nullptr; // the camera's place on the screen, clear of the panels
    EdgeMarkers* edgeMarkers = nullptr;
    DeathCard* deathCard = nullptr;
    RectLayout* recordsCard = nullptr; // the records screen's card
    // Over every screen: the message toast and the advertisement card.
    Toast* toast = nullptr;
    AdCard* adCard = nullptr;
    AttributionHandler* attribution = nullptr;
    FacebookAnalytic* facebook = nullptr;
    CrossPromotionHandler* crossPromotion = nullptr;
    CrossPromotionButton* crossPromotionButton = nullptr;
    // Watching the last match again: WATCH beside PLAY and DAILY, shown when there is a
    // match to watch, and over the watched match its bar (buildWatchControls).
    Button* watchButton = nullptr;
    Button* watchDeathButton = nullptr; // the same on the death card, after a death
    GameObject* watchScreen = nullptr;
    GameObject* watchVeil = nullptr; // over the arena while the replay catches up
    UIText* watchProgress = nullptr;
    Button* watchPauseButton = nullptr;
    UIText* watchPauseLabel = nullptr;
    Button* watchSpeedButtons[3] = {};
    Button* watchCloseButton = nullptr;
};

// Builds every object of the game scene with its components and scene values.
// The caller adds the physics and render systems and then loads the scene.
GameSceneRefs buildGameScene(Scene& scene, const SceneConfig& config, const std::string& nickNames);

} // namespace vl
