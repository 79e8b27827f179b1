/*
 * Fills the arena with boost pieces and named bots, loads the stored records into the labels and
 * resets the player for each match. awake() claims the shared pointers and finds the scoreboard's
 * labels, start() spawns and shows the records screen, and startGame() opens a match. During play
 * the fighters report through playerScored() and addPlayerSurvivalTime(); getDeadSceneCoroutine()
 * turns those totals into stored records and raises OnGameEnd. The bots live in two lists with
 * matching indices, knights and botKnights_, which have to change together.
 */
#include "match/GameManager.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_set>

#include "base/Feedback.h"
#include "base/PoolManager.h"
#include "base/PrefKeys.h"
#include "fighters/AIManager.h"
#include "fighters/Knight.h"
#include "match/ControlScheme.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneRefs.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"
#include "steering/PlayerController.h"

namespace vl {

GameManager* GameManager::Instance = nullptr;
GameManager::GameActions GameManager::OnGameStart;
GameManager::GameActions GameManager::OnGameEnd;

namespace {
constexpr float SPAWN_MARGIN = 10;
constexpr const char* DEFAULT_PLAYER_NAME = "Vorlance io";
// Where the stick sits inside the joystick at rest, in reference units.
constexpr Vec2 JOYSTICK_STICK_REST{-42.99998f, -7};
constexpr int MATCH_DRAG_THRESHOLD = 15;
} // namespace

// The first manager to wake takes all three shared pointers, and onDestroy() clears them together.
void GameManager::awake() {
    if (Instance == nullptr) {
        Instance = this;
        MatchSetup::current = this;
        FighterMatch::current = this;
    } else {
        gameObject()->removeComponent(this);
    }
    // Without its required references the component is switched off here, because the code below
    // and the match methods use those pointers without testing them.
    if (!hasSceneRefs()) {
        setEnabled(false);
        return;
    }

    Time& clock = scene()->time();
    clock.vSyncCount = 0;
    clock.targetFrameRate = 60;

    KeyValueStore& prefs = Services::prefs();
    // startGame() takes the player's name from this field, so the stored name carries over unless
    // it is edited.
    deadSceneInputField->setText(prefs.getString(PrefKeys::PlayerName));

    // The last child is not counted as a row: six children give five rows. The test for zero keeps
    // the unsigned subtraction from wrapping round on an empty board.
    const size_t rows = leaderBoard->childCount() > 0 ? leaderBoard->childCount() - 1 : 0;
    leaderboardNames.assign(rows, nullptr);
    leaderboardScores.assign(rows, nullptr);
    for (size_t i = 0; i < rows; ++i) {
        GameObject* row = leaderBoard->child(i);
        leaderboardNames[i] = row->getComponent<UIText>();
        // A row without a first child keeps a null score label.
        if (GameObject* scoreCell = row->child(0)) leaderboardScores[i] = scoreCell->getComponent<UIText>();
    }

    // startGame() sets up a match only if TutorialSeen is nonzero, and start() opens the records
    // screen only if IsFirstPlay is, so both are written before either runs.
    prefs.setInt(PrefKeys::TutorialSeen, 1);
    prefs.setInt(PrefKeys::IsFirstPlay, 1);
    prefs.setInt(PrefKeys::RatePopUpShowed, 1);

    // The scoreboard works on every bot plus the player, every frame: sized once here.
    const size_t bots = static_cast<size_t>(std::max(0, botCount));
    knights.reserve(bots);
    botKnights_.reserve(bots);
    scores.reserve(bots + 1);
    names.reserve(bots + 1);
    rankOrder_.reserve(bots + 1);
    rankPosition_.reserve(bots + 1);
    rankEntry_.reserve(bots + 1);
    textScratch_.reserve(64);
}

void GameManager::start() {
    // The bot names, one a line; blank lines are dropped.
    size_t begin = 0;
    const std::string& text = nickNamesText;
    // For "Ann\r\nBob" the first pass takes 0 to 3, the second finds an empty piece between the
    // two line-end characters and drops it, and the third takes "Bob". Letting begin equal the
    // size is harmless: that pass adds nothing and ends the loop.
    while (begin <= text.size()) {
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = text.size();
        if (end > begin) pNames.emplace_back(text, begin, end - begin);
        begin = end + 1;
    }

    SpawnBoostPieces(startPieceCount);
    SpawnKnights();

    // The player registers after the bots and fills the extra place that SpawnKnights() reserved.
    if (AIManager* registry = AIManager::Instance) registry->add(player->gameObject());

    KeyValueStore& prefs = Services::prefs();
    if (newSession)
        prefs.setInt(PrefKeys::SessionCount, addSaturated(prefs.getInt(PrefKeys::SessionCount), 1));
    (void)prefs.getInt(PrefKeys::GameRated);

    const bool liked = prefs.getInt(PrefKeys::FacebookLiked) != 0;
    // One button of the two shows at a time: the second replaces the first once the like is
    // stored.
    facebookLikeButton->setActive(!liked);
    twitterLikeButton->setActive(liked);

    // The game over reads this flag to choose between the bigger start and the plain play button.
    // The first records screen, set up below, hides the bigger start whatever the flag says.
    isStartBiggerReady = true;

    setNumberText(lastKillText, prefs.getInt(PrefKeys::LastKill));
    setNumberText(lastPlayerScoreText, prefs.getInt(PrefKeys::LastScore));
    setNumberText(lastSurviveTimeText, prefs.getInt(PrefKeys::LastSurviveTime), "s");
    setNumberText(bestKillText, prefs.getInt(PrefKeys::BestKill));
    setNumberText(bestPlayerScoreText, prefs.getInt(PrefKeys::BestScore));
    setNumberText(bestSurviveTimeText, prefs.getInt(PrefKeys::BestSurviveTime), "s");

    player->knightColor = getSelectedKnightColor(prefs.getInt(PrefKeys::PlayerColorId));

    if (prefs.getInt(PrefKeys::IsFirstPlay) != 0) {
        deadScene->setActive(true);
        inGameScene->setActive(false);
        startBiggerArea->setActive(false);
        defaultPlayButton->setActive(true);
    } else {
        inGameScene->setActive(false);
        deadScene->setActive(false);
    }

    // The steering scheme comes from `controllerType`; the stored choice lays out the on-screen controls.
    if (controls) controls->applyControls(ControlChoice::fromId(prefs.getInt(PrefKeys::ControllerId)));

    // How to play, over the records screen, until the player has closed it once.
    if (tutorialScene && prefs.getInt(PrefKeys::HowToPlaySeen) == 0) getTutorialScene(1);
}

void GameManager::update() {
    if (leaderBoard->activeSelf()) printScores();
}

void GameManager::onDestroy() {
    // A manager that never became the instance must not clear the pointers of the one that did.
    if (Instance != this) return;
    Instance = nullptr;
    MatchSetup::current = nullptr;
    FighterMatch::current = nullptr;
}

// The settings and how-to cards, feedback and controls are left out of this list because a scene
// may lack them, so their users have to test for null.
bool GameManager::hasSceneRefs() const {
    return checkSceneRefs("GameManager", {{"player", player},
                                          {"playerController", playerController},
                                          {"deadScene", deadScene},
                                          {"inGameScene", inGameScene},
                                          {"screenShotPopUp", screenShotPopUp},
                                          {"startBiggerArea", startBiggerArea},
                                          {"defaultPlayButton", defaultPlayButton},
                                          {"leaderboardPlayerArea", leaderboardPlayerArea},
                                          {"facebookLikeButton", facebookLikeButton},
                                          {"twitterLikeButton", twitterLikeButton},
                                          {"leaderBoard", leaderBoard},
                                          {"deadSceneInputField", deadSceneInputField},
                                          {"joyStick", joyStick},
                                          {"boostButton", boostButton},
                                          {"eventSystem", eventSystem},
                                          {"playerScoreText", playerScoreText},
                                          {"playerSurviveTimeText", playerSurviveTimeText},
                                          {"playerKillText", playerKillText},
                                          {"lastKillText", lastKillText},
                                          {"lastPlayerScoreText", lastPlayerScoreText},
                                          {"lastSurviveTimeText", lastSurviveTimeText},
                                          {"bestKillText", bestKillText},
                                          {"bestPlayerScoreText", bestPlayerScoreText},
                                          {"bestSurviveTimeText", bestSurviveTimeText},
                                          {"leaderBoardPlayerNameText", leaderBoardPlayerNameText},
                                          {"leaderBoardPlayerScoreText", leaderBoardPlayerScoreText}});
}

// The score arrives as the new total and replaces the old one, while kills are counted here one by
// one.
void GameManager::playerScored(int score, bool kill) {
    if (kill) playerKillCount = addSaturated(playerKillCount, 1);
    playerScore = score;
}

// A scene pointer left out here would not follow a copied tree to its own objects, so a new
// reference field needs a line here as well as in hasSceneRefs() if it is required.
void GameManager::remapReferences(const ReferenceMap& map) {
    map(player);
    map(playerController);
    map(deadScene);
    map(inGameScene);
    map(screenShotPopUp);
    map(startBiggerArea);
    map(defaultPlayButton);
    map(leaderboardPlayerArea);
    map(facebookLikeButton);
    map(twitterLikeButton);
    map(leaderBoard);
    map(deadSceneInputField);
    map(joyStick);
    map(boostButton);
    map(eventSystem);
    map(playerScoreText);
    map(playerSurviveTimeText);
    map(playerKillText);
    map(lastKillText);
    map(lastPlayerScoreText);
    map(lastSurviveTimeText);
    map(bestKillText);
    map(bestPlayerScoreText);
    map(bestSurviveTimeText);
    map(leaderBoardPlayerNameText);
    map(leaderBoardPlayerScoreText);
    map(settingsScene);
    map(tutorialScene);
    // `feedback` and `controls` are the app's, never inside a copied tree.
    for (GameObject*& k : knights)
        map(k);
    // This cache has to be remapped too: refreshBotKnights() compares only sizes and would not
    // notice pointers into another tree.
    for (Knight*& k : botKnights_)
        map(k);
    for (UIText*& t : leaderboardNames)
        map(t);
    for (UIText*& t : leaderboardScores)
        map(t);
}

// The spot is also kept in spawnPosition, so that field holds the latest position drawn, whether
// or not anything was spawned there.
Vec3 GameManager::randomSpawnPosition() {
    const Vec2 spot = arena.randomPoint(random(), SPAWN_MARGIN);
    spawnPosition = Vec3{spot.x, spot.y, 1};
    return spawnPosition;
}

void GameManager::SpawnBoostPieces(int spawnCount) {
    for (int i = 0; i < spawnCount; ++i) {
        // The position is drawn before the pool is asked, so a failed spawn still uses up a draw.
        const Vec3 position = randomSpawnPosition();
        // An exhausted pool simply yields fewer pieces.
        if (PoolManager::Instance) PoolManager::Instance->Spawn(BOOST_PIECE, position, Quat::identity());
    }
}

// The counter starts at 1, so the first refill is round 2. Its suffix " 2" leaves 10 of the 12
// characters, and "Constantinople" becomes "Constantin 2"; from round 10 on, one character fewer
// is kept.
void GameManager::nextNameRound(const std::vector<std::string>& nickNames) {
    ++nameRound_;
    const std::string suffix = " " + std::to_string(nameRound_);
    // The number stays within what the scoreboard shows of a name, so its rows tell the
    // bots apart too.
    const size_t keep = SCOREBOARD_NAME_LENGTH > suffix.size() ? SCOREBOARD_NAME_LENGTH - suffix.size() : 0;
    // Holding the names in use and those added in this round, the set also catches two long
    // nicknames that become equal once cut. A round may therefore add fewer names than the list
    // has, or none.
    std::unordered_set<std::string> taken;
    taken.reserve(knights.size() + nickNames.size());
    for (const GameObject* bot : knights)
        taken.insert(bot->name());
    for (const std::string& nickName : nickNames) {
        std::string name = nickName.substr(0, prefixBytes(nickName, keep));
        // A cut can end on a space: "Night Owl King" cut to 10 characters is "Night Owl " and
        // would otherwise get two spaces before its number.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        name += suffix;
        if (taken.insert(name).second) pNames.push_back(std::move(name));
    }
}

// Takes each bot from the pool, lists it, gives it a random unused name and registers it. It needs
// pNames already filled by start().
void GameManager::SpawnKnights() {
    // Every bot and then the player.
    if (AIManager* registry = AIManager::Instance)
        registry->reserve(static_cast<size_t>(std::max(0, botCount)) + 1);
    // A name the file gives twice names one bot.
    std::unordered_set<std::string> listed;
    listed.reserve(pNames.size());
    // The first of equal names stays and the order is kept: Ann, Bob, Ann becomes Ann, Bob.
    pNames.erase(std::remove_if(pNames.begin(), pNames.end(),
                                [&](const std::string& name) { return !listed.insert(name).second; }),
                 pNames.end());
    // The list as read, kept only when the bots outnumber it.
    std::vector<std::string> nickNames;
    // The copy must be made before the loop, which removes names as it hands them out. Three names
    // for five bots keep a copy; five names for five bots need none.
    if (static_cast<size_t>(std::max(0, botCount)) > pNames.size()) nickNames = pNames;
    for (int index = 0; index < botCount; ++index) {
        const Vec3 position = randomSpawnPosition();
        GameObject* bot = PoolManager::Instance
                              ? PoolManager::Instance->Spawn("Knight", position, Quat::identity())
                              : nullptr;
        // A pool short of knights fields fewer bots rather than registering holes.
        if (!bot) continue;
        knights.push_back(bot);
        Knight* knight = bot->getComponent<Knight>();
        // A bot without a Knight still adds a null entry, so that an index means the same bot in
        // both lists.
        botKnights_.push_back(knight);
        // Past the end of the list the next round fills it again; an empty list leaves
        // every bot the name it has.
        while (knight && pNames.empty() && !nickNames.empty())
            nextNameRound(nickNames);
        if (knight && !pNames.empty()) {
            const int r = random().range(0, static_cast<int>(pNames.size()));
            knight->SetName(pNames[static_cast<size_t>(r)]);
            // The search uses the name the bot bears after SetName(), so an entry leaves the list
            // only if it matches that name exactly.
            if (auto it = std::find(pNames.begin(), pNames.end(), bot->name()); it != pNames.end()) {
                pNames.erase(it);
            }
        }
        if (AIManager* registry = AIManager::Instance) registry->add(bot);
    }
}

Color GameManager::getSelectedKnightColor(int colorId) const { return selectedKnightColor(colorId); }

// Any colour of the list, the player's own included: the halo and the yellow name
// already pick the player out.
Color GameManager::getRandomKnightColor() { return MatchSetup::randomKnightColor(random()); }

// Clears what the last match left behind, then switches the player on and announces the start. The
// order matters: listeners of OnGameStart find the counters at zero and the player active.
void GameManager::startGame() {
    Services::analytics().designEvent("UI_Button_play");
    KeyValueStore& prefs = Services::prefs();
    if (prefs.getInt(PrefKeys::TutorialSeen) != 0) {
        // The name is taken from the field only when the records screen was open; otherwise the
        // player keeps the present one.
        if (deadScene->activeSelf()) {
            deadScene->setActive(false);
            const std::string& typed = deadSceneInputField->text();
            player->SetName(typed.empty() ? std::string(DEFAULT_PLAYER_NAME) : typed);
        }
        // Stored after SetName(), so that the next records screen, which fills its field from this
        // key, shows the name that was played with.
        prefs.setString(PrefKeys::PlayerName, player->gameObject()->name());

        playerDieTime = 0;
        playerKillCount = 0;
        playerScore = 0;

        inGameScene->setActive(true);

        // Stick and boost input held at the end of the last match must not steer the new one, so
        // both are cleared before the player is switched on.
        joyStick->setAxisValues(0, 0);
        boostButton->pressed = false;
        if (GameObject* stick = joyStick->gameObject()->child(1)) {
            if (auto* layout = stick->getComponent<RectLayout>())
                layout->anchoredPosition = JOYSTICK_STICK_REST;
        }
        joyStick->reset();

        firstRankFlag = false;

        // The game over switched this object off, and a new match needs it back.
        player->gameObject()->setActive(true);

        eventSystem->pixelDragThreshold = MATCH_DRAG_THRESHOLD;
        Feedback::cue(Cue::MatchStart);
    }
    OnGameStart.raise();
}

// Equal sizes are taken to mean the cache is current, so an entry of knights must not be exchanged
// in place without updating botKnights_ too. Null entries stay null to keep the indices matched.
void GameManager::refreshBotKnights() {
    if (botKnights_.size() == knights.size()) return;
    botKnights_.clear();
    for (GameObject* k : knights)
        botKnights_.push_back(k ? k->getComponent<Knight>() : nullptr);
}

// Adds to the scratch text without clearing it, so a caller that starts a new label has to clear
// it first. The longest value, -9223372036854775808, takes 20 characters.
void GameManager::appendNumber(long long value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec; // 24 bytes hold any 64-bit value
    textScratch_.append(digits, end);
}

// Clearing normally keeps the string's storage, so later labels reuse it. A value of 42 with the
// suffix "s" gives "42s". The label must not be null, and the suffix must not point into
// textScratch_, which is emptied before the suffix is read.
void GameManager::setNumberText(UIText* label, long long value, std::string_view suffix) {
    textScratch_.clear();
    appendNumber(value);
    textScratch_.append(suffix);
    label->text = textScratch_;
}

} // namespace vl
