#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"

namespace vl {

class Knight;
class PlayerController;
class UIText;
class InputField;
class Joystick;
class BoostButtonControl;
class EventSystem;

// The hub of a match: fills the arena, starts matches, keeps the live scoreboard,
// runs the game-over sequence and answers the menu buttons.
class GameManager : public Behaviour<GameManager> {
public:
    using GameActions = Event<>;

    static GameManager* Instance;
    static GameActions OnGameStart;
    static GameActions OnGameEnd;
    static constexpr int NUMBER_OF_BOOSTPIECES = 30;
    static constexpr int NUMBER_OF_KNIGHTS = 40;

    // Tuning values, from the scene.
    float max_x_position = 0, max_y_position = 0, min_x_position = 0, min_y_position = 0;
    float initialMoveSpeed = 0, initialSpearSize = 0, initialRotateSpeed = 0, maxSpearSize = 0;
    float rotateSpeedDivider = 1, moveSpeedDivider = 1;
    int controllerType = 0;
    std::vector<Color> colorList;

    // Scene references.
    Knight* player = nullptr;
    PlayerController* playerController = nullptr;
    GameObject* deadScene = nullptr;
    GameObject* inGameScene = nullptr;
    GameObject* screenShotPopUp = nullptr;
    GameObject* startBiggerArea = nullptr;
    GameObject* defaultPlayButton = nullptr;
    GameObject* leaderboardPlayerArea = nullptr;
    GameObject* facebookLikeButton = nullptr;
    GameObject* twitterLikeButton = nullptr;
    GameObject* leaderBoard = nullptr;
    InputField* deadSceneInputField = nullptr;
    Joystick* joyStick = nullptr;
    BoostButtonControl* boostButton = nullptr;
    EventSystem* eventSystem = nullptr;
    UIText* playerScoreText = nullptr;
    UIText* playerSurviveTimeText = nullptr;
    UIText* playerKillText = nullptr;
    UIText* lastKillText = nullptr;
    UIText* lastPlayerScoreText = nullptr;
    UIText* lastSurviveTimeText = nullptr;
    UIText* bestKillText = nullptr;
    UIText* bestPlayerScoreText = nullptr;
    UIText* bestSurviveTimeText = nullptr;
    UIText* leaderBoardPlayerNameText = nullptr;
    UIText* leaderBoardPlayerScoreText = nullptr;

    // Match state.
    std::vector<GameObject*> knights;
    std::vector<std::string> pNames;
    int playerScore = 0;
    int playerKillCount = 0;
    float playerDieTime = 0;
    bool isStartBiggerReady = false;
    Vec3 spawnPosition;
    std::vector<UIText*> leaderboardNames;
    std::vector<UIText*> leaderboardScores;

    // Scoreboard state. The working name list points at the fighters' own names so
    // that the per-frame rebuild copies no strings.
    int playerRank = 0;
    bool firstRankFlag = false;
    std::vector<int> scores;
    std::vector<const std::string*> names;
    int max = 0;
    int maxIndex = 0;
    int tempScore = 0;
    const std::string* tempName = nullptr;
    std::string sString = " s";

    // The bot names, one a line ("nickNames"); set by the app before the scene starts.
    std::string nickNamesText;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& map) override;

    void SpawnBoostPieces(int spawnCount);
    void SpawnKnights();
    [[nodiscard]] Color getSelectedKnightColor(int colorId) const;
    [[nodiscard]] Color getRandomKnightColor();
    void startGame();
    void printScores();
    Routine getDeadSceneCourutine();

    // Menu and popup actions.
    void ShowIncentivizedAd();
    void CloseStartBigger();
    void getScreenshotScreen();
    void closeScreenShotScreen();
    void shareScreenShotFacebook();
    void shareScreenShotTwitter();
    void shareGame();
    void likeFacebook();
    void getLeaderboard();
    void SendAnalyticEvent(const std::string& eventName);
    void changeController(int) {}
    void getTutorialScene(int) {}
    void CloseTutorial() {}
    void rateGame(int) {}
    void followTwitter() {}
    void closeRatePopup() {}
    void getSettingsScene() {}
    void closeSettingsScene() {}
    Routine TakeSSAndShare();

private:
    static constexpr int startBiggerTreshold = 300;
    Vec3 randomSpawnPosition();
    // The Knight of each entry of `knights`, looked up once rather than every frame.
    void refreshBotKnights();
    // Label texts built in the reused scratch, so that no frame allocates.
    void setNumberText(UIText* label, long long value, std::string_view suffix = {});
    void appendNumber(long long value);

    // Seams for services that are not in the tree yet; each is a no-op for now.
    void showAndRenewInterstitial();
    void captureAndShareScreen();
    void openFacebookPage();

    std::vector<Knight*> botKnights_;
    std::string textScratch_;
};

} // namespace vl
