#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/MatchSetup.h"
#include "fighters/FighterMatch.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"

namespace vl {

class Knight;
class MenuFeedback;
class ControlScheme;
class PlayerController;
class UIText;
class InputField;
class Joystick;
class BoostButtonControl;
class EventSystem;

// The hub of a match: fills the arena, starts matches, keeps the live scoreboard,
// runs the game-over sequence and answers the menu buttons. Its scene values (the
// arena, speeds, spear sizes, colours) are the match setup every layer reads; the
// fighters reach it through FighterMatch.
class GameManager : public Behaviour<GameManager>, public MatchSetup, public FighterMatch {
public:
    using GameActions = Event<>;

    static GameManager* Instance;
    static GameActions OnGameStart;
    static GameActions OnGameEnd;
    // The characters of a name a scoreboard row shows; a longer one is cut there.
    static constexpr size_t SCOREBOARD_NAME_LENGTH = 12;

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
    // The records screen's cards; a scene without them has no settings or how-to card.
    GameObject* settingsScene = nullptr;
    GameObject* tutorialScene = nullptr;
    // The app's message line and control layout; either may be missing.
    MenuFeedback* feedback = nullptr;
    ControlScheme* controls = nullptr;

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

    // Scoreboard state: every fighter's score and name, the best five first after each
    // refresh (in the order a whole selection sort with exchange gives them). The names
    // point at the fighters' own, so that the per-frame rebuild copies no strings.
    int playerRank = 0;
    bool firstRankFlag = false;
    std::vector<int> scores;
    std::vector<const std::string*> names;

    // The bot names, one a line ("nickNames"); set by the app before the scene starts.
    std::string nickNamesText;
    // False for a scene that goes on with the app's session (a changed arena): it counts none.
    bool newSession = true;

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
    Routine getDeadSceneCoroutine();

    // What the fighters ask of the match.
    [[nodiscard]] const MatchSetup& setup() const override { return *this; }
    [[nodiscard]] const std::vector<GameObject*>& bots() const override { return knights; }
    [[nodiscard]] Knight* playerKnight() const override { return player; }
    [[nodiscard]] float playerSurvivalTime() const override { return playerDieTime; }
    void addPlayerSurvivalTime(float seconds) override { playerDieTime += seconds; }
    [[nodiscard]] Color randomKnightColor() override { return getRandomKnightColor(); }
    void playerScored(int score, bool kill) override;
    [[nodiscard]] Routine playerDeathShown() override { return getDeadSceneCoroutine(); }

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
    // Stores the control layout (a ControlChoice id) and applies it at once.
    void changeController(int id);
    // The how-to-play card, shown by itself on the first launch and from the settings card.
    void getTutorialScene(int isFirstTuto);
    void CloseTutorial();
    // Opens the game's page in the store.
    void rateGame(int isDeadMenu);
    // The game has no page on that network: the button only says so.
    void followTwitter();
    // Rating opens the store page directly; there is no rating popup to close.
    void closeRatePopup() {}
    void getSettingsScene();
    void closeSettingsScene();
    Routine TakeSSAndShare();

    // What the bigger start grants, in points (shown on its button).
    [[nodiscard]] static constexpr int headStartPoints() { return START_BIGGER_THRESHOLD; }

private:
    static constexpr int START_BIGGER_THRESHOLD = 300;
    [[nodiscard]] bool hasSceneRefs() const;
    Vec3 randomSpawnPosition();
    // Refills `pNames` for the next round once the list is used up: every nickname with
    // the round's number, leaving out any a fighter already bears.
    void nextNameRound(const std::vector<std::string>& nickNames);
    // Byte length of the first `count` characters of a UTF-8 text, so a cut never splits one.
    [[nodiscard]] static size_t prefixBytes(std::string_view text, size_t count);
    // The Knight of each entry of `knights`, looked up once rather than every frame.
    void refreshBotKnights();
    // Label texts built in the reused scratch, so that no frame allocates.
    void setNumberText(UIText* label, long long value, std::string_view suffix = {});
    void appendNumber(long long value);

    // The services behind the menu actions.
    void showAndRenewInterstitial();
    void captureAndShareScreen();
    void openFacebookPage();
    // The bigger start's head start: the player's knight begins as if it had already
    // scored `START_BIGGER_THRESHOLD` points with one kill, spear and speeds included.
    void grantHeadStart();
    void say(std::string_view message);

    // The position the whole selection sort would give the last of the entries that bear
    // `name` and score below `below`, the lowest of them scoring `lowest` (the rank_
    // vectors are its scratch).
    [[nodiscard]] size_t lastSortedPositionOf(const std::string& name, int below, int lowest);

    std::vector<Knight*> botKnights_;
    // How many times the names have been handed out: past the list's end every bot
    // still gets a name of its own, the nickname with the round's number.
    int nameRound_ = 1;
    std::string textScratch_;
    std::vector<std::uint32_t> rankOrder_, rankPosition_, rankEntry_;
};

} // namespace vl
