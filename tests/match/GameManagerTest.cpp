/*
 * Drives a GameManager inside a complete test scene and checks what it leaves in its public
 * fields, the stored preferences, the recorded analytics and the game service. A test sets the
 * scene's inputs, such as config, names, seed and store, before it calls launch, and may launch
 * again for another case. startGame then opens a match, printScores redraws the live board, and
 * the dead-scene coroutine closes the match and returns to the records screen. The derived
 * fixtures bring the scene to a later point first: one to a running match with all scores at zero,
 * the other to a launched scene with helpers that play a match to a given result. The scoreboard
 * is also checked against a plain model of its sort on random scores.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/PrefKeys.h"
#include "platform/engine/Random.h"
#include "platform/render/Render.h"
#include "platform/ui/UI.h"
#include "steering/PlayerController.h"
#include "tests/match/MatchScene.h"

using namespace vl;
using vl::test::MatchScene;

namespace {

// The colour expected for a board row that bears the player's name. The components are 244, 247
// and 4 out of 255.
constexpr Color YELLOW{0.95686275f, 0.96862745f, 0.015686275f, 1};

class MatchTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so changes to the config, names or
    // store do not carry over to the next test. Within one test they do last, which is why the
    // case loops reset what they changed.
    MatchScene m;
};

// --- Scene start -------------------------------------------------------------------

TEST_F(MatchTest, PiecesAndBotsSpawnInsideTheMarginAtDepthOne) {
    m.launch();
    const auto& cfg = m.config;
    // Pieces and bots must keep 10 units from the arena's border and lie at depth 1. The check is
    // shared so that both kinds are held to the same rule.
    auto inside = [&](const GameObject* o) {
        const Vec3 p = o->position();
        EXPECT_TRUE(cfg.arena.contains(p.xy(), 10)) << o->name() << " at " << p.x << "," << p.y;
        EXPECT_EQ(p.z, 1.0f) << o->name();
    };
    // The counts are asserted before the loops, because a loop over an empty list would pass
    // without checking anything.
    ASSERT_EQ(m.refs.poolManager->activeList.size(), 30u);
    for (const GameObject* piece : m.refs.poolManager->activeList)
        inside(piece);
    ASSERT_EQ(m.gm->knights.size(), 40u);
    for (const GameObject* k : m.gm->knights) {
        inside(k);
        EXPECT_TRUE(k->activeInHierarchy());
    }
    EXPECT_EQ(m.gm->spawnPosition, m.gm->knights.back()->position()) << "the last spawn position is kept";
}

TEST_F(MatchTest, BotsTakeDistinctNamesFromTheListInFileOrder) {
    struct Case {
        int available;
        // Names still in the manager's list after 40 bots have taken theirs: 40 - 40 = 0 and 43 -
        // 40 = 3.
        size_t left;
    } cases[] = {{40, 0}, {43, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        m.names = vl::test::nickNames(c.available);
        m.launch();
        std::set<std::string> all;
        // The number is padded to two digits, so alphabetical order equals file order. The
        // is_sorted check on the left-overs relies on this: without the zero, "Name10" would sort
        // before "Name2".
        for (int i = 0; i < c.available; ++i)
            all.insert("Name" + std::string(i < 10 ? "0" : "") + std::to_string(i));

        std::set<std::string> used;
        for (size_t i = 0; i < m.gm->knights.size(); ++i) {
            const std::string& name = m.gm->knights[i]->name();
            EXPECT_TRUE(all.count(name)) << name;
            EXPECT_EQ(m.bot(i)->playerName->text, name) << "the label shows the name";
            used.insert(name);
        }
        EXPECT_EQ(used.size(), 40u) << "every bot has its own name";
        ASSERT_EQ(m.gm->pNames.size(), c.left);
        EXPECT_TRUE(std::is_sorted(m.gm->pNames.begin(), m.gm->pNames.end())) << "left-overs keep file order";
        // A taken name must have left the list, or a later draw could hand it out a second time.
        for (const std::string& left : m.gm->pNames)
            EXPECT_FALSE(used.count(left));
    }
}

TEST_F(MatchTest, PastTheEndOfTheListEveryBotStillHasANameOfItsOwn) {
    // Each round past the list gives every nickname once more with the round's number,
    // cut so that the number stays within what a scoreboard row shows.
    struct Case {
        const char* title;
        std::string names;
        int bots;
        // Compared as a set, so a case fixes which names are given but not which bot gets which.
        // In the second case round two would make "Ann 2" from "Ann", but that name is already
        // listed, so the round yields only "Ann 2 2" and round three supplies the last two of the
        // five.
        std::set<std::string> expected;
    } cases[] = {
        {"a name given twice names one bot",
         "Ann\nAnn\nBo\n",
         6,
         {"Ann", "Bo", "Ann 2", "Bo 2", "Ann 3", "Bo 3"}},
        {"a numbered name already listed is not given again",
         "Ann\nAnn 2\n",
         5,
         {"Ann", "Ann 2", "Ann 2 2", "Ann 3", "Ann 2 3"}},
        {"long names are cut at a whole character, without a space before the number",
         "Wilhelmina Kt\n\xc5\x81ukasz \xc5\xbb\xc3\xb3\xc5\x82kiewski\nJosephine Baker\n",
         6,
         {"Wilhelmina Kt", "\xc5\x81ukasz \xc5\xbb\xc3\xb3\xc5\x82kiewski", "Josephine Baker", "Wilhelmina 2",
          "\xc5\x81ukasz \xc5\xbb\xc3\xb3\xc5\x82 2", "Josephine 2"}},
        {"a longer number leaves less of the name",
         "Wilhelmina Kt\n",
         11,
         {"Wilhelmina Kt", "Wilhelmina 2", "Wilhelmina 3", "Wilhelmina 4", "Wilhelmina 5", "Wilhelmina 6",
          "Wilhelmina 7", "Wilhelmina 8", "Wilhelmina 9", "Wilhelmin 10", "Wilhelmin 11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The bot count and the knight pool's size are changed together, so the pool has a knight
        // for each bot the case asks for.
        m.config.botCount = c.bots;
        m.config.knightPoolSize = c.bots;
        m.names = c.names;
        m.launch();
        ASSERT_EQ(m.gm->knights.size(), static_cast<size_t>(c.bots));
        std::set<std::string> given;
        for (size_t i = 0; i < m.gm->knights.size(); ++i) {
            const std::string& name = m.gm->knights[i]->name();
            EXPECT_EQ(m.bot(i)->playerName->text, name) << "the label shows the name";
            given.insert(name);
        }
        EXPECT_EQ(given, c.expected);
    }

    // Many more bots than names: all distinct, the same for a seed, drawn anew for another.
    m.config.botCount = m.config.knightPoolSize = 100;
    m.names = vl::test::nickNames(30);
    // Relaunches the same scene under the given seed and returns the names in knight order.
    // Comparing the vectors therefore checks who got which name, not just which names were given.
    auto namesAt = [&](std::uint64_t seed) {
        m.seed = seed;
        m.launch();
        std::vector<std::string> names;
        for (const GameObject* k : m.gm->knights)
            names.push_back(k->name());
        return names;
    };
    // With 30 names, three rounds cover 90 bots and a fourth has to supply the last 10.
    const std::vector<std::string> first = namesAt(21);
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 100u) << "every bot has its own name";
    EXPECT_EQ(namesAt(21), first);
    EXPECT_NE(namesAt(22), first);
}

TEST_F(MatchTest, ThePlayerIsTheRegistrysFortyFirstEntry) {
    m.launch();
    // The registry keeps knights and locations in parallel, the bots at 0 to 39 in the manager's
    // own order and the player at index 40. Code that reads one list by an index from the other
    // depends on that order.
    const AIManager* ai = m.refs.aiManager;
    ASSERT_EQ(ai->knights.size(), 41u);
    ASSERT_EQ(ai->locations.size(), 41u);
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(ai->knights[i], m.gm->knights[i]);
        EXPECT_EQ(ai->locations[i], m.gm->knights[i]->position());
    }
    EXPECT_EQ(ai->knights[40], m.playerObject());
    EXPECT_FALSE(m.playerObject()->activeSelf()) << "registered before its first match";
}

TEST_F(MatchTest, TheRecordsScreenShowsWhatIsStored) {
    struct Case {
        const char* title;
        std::vector<std::pair<const char*, int>> ints;
        // An empty string here means that no name is stored at all; the loop below then skips the
        // write, and the field is expected to be empty.
        const char* storedName;
        std::vector<std::string> texts; // last kill, score, time; best kill, score, time
        int sessions;
        // Whether the Facebook like button is offered. The Twitter button is expected in exactly
        // the opposite state, so one of the two shows at a time.
        bool likeShown;
    } cases[] = {
        {"fresh install", {}, "", {"0", "0", "0s", "0", "0", "0s"}, 1, true},
        {"after some matches",
         {{PrefKeys::LastKill, 3},
          {PrefKeys::LastScore, 120},
          {PrefKeys::LastSurviveTime, 45},
          {PrefKeys::BestKill, 7},
          {PrefKeys::BestScore, 900},
          {PrefKeys::BestSurviveTime, 88},
          {PrefKeys::SessionCount, 4},
          {PrefKeys::FacebookLiked, 1},
          {PrefKeys::PlayerColorId, 2}},
         "Ann",
         {"3", "120", "45s", "7", "900", "88s"},
         5,
         false},
        {"a session counter at the top of its range stays there",
         {{PrefKeys::SessionCount, INT32_MAX}},
         "",
         {"0", "0", "0s", "0", "0", "0s"},
         INT32_MAX,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Launching writes to the store too: it raises the session counter and sets flags. A new
        // store for each case keeps those writes out of the next case's numbers.
        m.store = MemoryStore{};
        for (auto [key, value] : c.ints)
            m.store.setInt(key, value);
        if (*c.storedName) m.store.setString(PrefKeys::PlayerName, c.storedName);
        m.launch();
        GameManager* gm = m.gm;
        const UIText* labels[] = {gm->lastKillText, gm->lastPlayerScoreText, gm->lastSurviveTimeText,
                                  gm->bestKillText, gm->bestPlayerScoreText, gm->bestSurviveTimeText};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(labels[i]->text, c.texts[i]) << i;
        EXPECT_EQ(gm->deadSceneInputField->text(), c.storedName);
        // Each launch counts one session: nothing stored gives 1, a stored 4 gives 5, and
        // INT32_MAX stays as it is instead of overflowing.
        EXPECT_EQ(m.store.getInt(PrefKeys::SessionCount), c.sessions);
        // These flags read 1 after a launch whatever was stored before, on a fresh install as
        // well.
        for (const char* flag : {PrefKeys::TutorialSeen, PrefKeys::IsFirstPlay, PrefKeys::RatePopUpShowed}) {
            EXPECT_EQ(m.store.getInt(flag), 1) << flag;
        }
        EXPECT_EQ(gm->facebookLikeButton->activeSelf(), c.likeShown);
        EXPECT_EQ(gm->twitterLikeButton->activeSelf(), !c.likeShown);
        EXPECT_EQ(m.refs.player->knightColor,
                  m.config.colors[static_cast<size_t>(m.store.getInt(PrefKeys::PlayerColorId))]);
        // After a launch the records screen offers the plain play button. The bigger start is
        // ready but its area stays hidden; it takes the play button's place only after a game
        // over.
        EXPECT_TRUE(gm->deadScene->activeSelf());
        EXPECT_FALSE(gm->inGameScene->activeSelf());
        EXPECT_FALSE(gm->startBiggerArea->activeSelf());
        EXPECT_TRUE(gm->defaultPlayButton->activeSelf());
        EXPECT_TRUE(gm->isStartBiggerReady);
    }
}

TEST_F(MatchTest, ColoursOutsideTheListFallBackToTheFirst) {
    m.launch();
    EXPECT_EQ(m.gm->getSelectedKnightColor(1), m.config.colors[1]);
    // 3 and -1 are ids just past either end of the list. A stored id can outlive a change of the
    // colour list, so an id without an entry must still give a colour.
    EXPECT_EQ(m.gm->getSelectedKnightColor(3), m.config.colors[0]);
    EXPECT_EQ(m.gm->getSelectedKnightColor(-1), m.config.colors[0]);
}

// Pearson's statistic of counts against an even spread over them.
double chiSquare(const std::vector<int>& counts) {
    double total = 0;
    for (int c : counts)
        total += c;
    // The counts must hold at least one draw: with a total of 0 the expected count is 0 too, and
    // each term would divide zero by zero.
    const double expected = total / static_cast<double>(counts.size());
    double chi = 0;
    for (int c : counts)
        chi += (c - expected) * (c - expected) / expected;
    return chi;
}

TEST_F(MatchTest, BotsAndPiecesDrawEveryColourEvenlyThePlayersIncluded) {
    m.config.colors = {Color{0.9f, 0.62f, 0, 1},  Color{0.34f, 0.71f, 0.91f, 1},
                       Color{0, 0.62f, 0.45f, 1}, Color{0.94f, 0.89f, 0.26f, 1},
                       Color{0, 0.45f, 0.7f, 1},  Color{0.8f, 0.47f, 0.65f, 1}};
    // The player's colour is chosen through the stored id, so own is entry 2 of the list. Slot 2
    // of withoutOwn below refers to the same entry.
    m.store.setInt(PrefKeys::PlayerColorId, 2);
    m.launch();
    m.gm->startGame();
    const Color own = m.refs.player->knightColor;
    ASSERT_EQ(own, m.config.colors[2]);
    // Gives -1 for a colour that is not in the list. The assertions on b and p stop the test on
    // that before the value is used as an index.
    auto indexOf = [&](const Color& c) {
        const auto it = std::find(m.config.colors.begin(), m.config.colors.end(), c);
        return it == m.config.colors.end() ? -1 : static_cast<int>(it - m.config.colors.begin());
    };
    // 3,000 new lives of bots and 3,000 pieces taken from the pool while the player plays.
    constexpr int DRAWS = 3000;
    std::vector<int> bots(m.config.colors.size()), pieces(m.config.colors.size());
    PoolManager& pool = *m.refs.poolManager;
    for (int i = 0; i < DRAWS; ++i) {
        // The bots take turns, so each of the 40 goes through 3000 / 40 = 75 new lives.
        Knight* bot = m.bot(static_cast<size_t>(i) % m.gm->knights.size());
        // The bot's colour is read straight after Despawn with no step in between, so the new life
        // must have drawn its colour by the time the call returns.
        pool.Despawn(bot->gameObject());
        const int b = indexOf(bot->knightColor);
        ASSERT_GE(b, 0);
        ++bots[static_cast<size_t>(b)];
        GameObject* piece = pool.Spawn(BOOST_PIECE);
        ASSERT_TRUE(piece);
        const int p = indexOf(piece->getComponent<Sprite>()->color);
        ASSERT_GE(p, 0);
        ++pieces[static_cast<size_t>(p)];
        // Giving the piece back keeps the pool's number of active pieces the same over all 3,000
        // rounds, so the loop does not use up the pool.
        pool.Despawn(piece);
    }
    // Confirms that the draws were made with the player still in the match and that none of them
    // changed the player's own colour.
    ASSERT_TRUE(m.refs.player->gameObject()->activeInHierarchy());
    EXPECT_EQ(m.refs.player->knightColor, own);
    // 20.5 is the 99.9th percentile of chi-square with 5 degrees of freedom; a draw that
    // leaves out one colour of six scores about 600 here.
    constexpr double BOUND = 20.5;
    // The expected count is 3000 / 6 = 500 for each colour. Six counts that are each 41 away from
    // it score 6 * 41 * 41 / 500, about 20.2, and still pass.
    for (const auto& [what, counts] : {std::pair{"bots", bots}, std::pair{"pieces", pieces}}) {
        for (size_t c = 0; c < counts.size(); ++c)
            EXPECT_GT(counts[c], 0) << what << " never drew colour " << c;
        EXPECT_LT(chiSquare(counts), BOUND) << what << ": " << ::testing::PrintToString(counts);
    }
    // Shows that the bound can tell the two kinds of draw apart. Five colours at 600 add 100 * 100
    // / 500 = 20 each and the missing one adds 500 * 500 / 500 = 500, together 600, far above
    // 20.5.
    std::vector<int> withoutOwn(m.config.colors.size(), DRAWS / 5);
    withoutOwn[2] = 0;
    EXPECT_GT(chiSquare(withoutOwn), BOUND) << "a draw that keeps off the player's colour fails the bound";
}

TEST_F(MatchTest, PiecesTakeAColourOfTheList) {
    // With a single colour in the list there is one correct answer for each piece, so a colour
    // taken from elsewhere shows up at once.
    m.config.colors = {Color{0.25f, 0.5f, 0.75f, 1}};
    m.launch();
    for (const GameObject* piece : m.refs.poolManager->activeList) {
        EXPECT_EQ(piece->getComponent<Sprite>()->color, m.config.colors[0]);
    }
}

// --- Starting a match ----------------------------------------------------------------

TEST_F(MatchTest, PlayNamesThePlayerFromTheFieldAndStoresTheName) {
    struct Case {
        const char* typed;
        const char* name;
    } cases[] = {{"", "Vorlance io"}, {"Zed", "Zed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Without a new store the name saved in one case would be there at the next case's launch.
        m.store = MemoryStore{};
        m.launch();
        // The field is set after the launch, because launching fills it from the stored name and
        // would overwrite the typed text.
        m.gm->deadSceneInputField->setText(c.typed);
        m.gm->startGame();
        EXPECT_EQ(m.playerObject()->name(), c.name);
        EXPECT_EQ(m.refs.player->playerName->text, c.name);
        // The name the player ends up with is stored, so an empty field stores the default name
        // and not an empty string.
        EXPECT_EQ(m.store.getString(PrefKeys::PlayerName), c.name);
    }
}

TEST_F(MatchTest, PlayResetsThePlayerAndTheControlsAndLeavesDistantBotsAlone) {
    m.launch();
    GameManager* gm = m.gm;
    // Each value gets something other than its starting state, so that the checks after startGame
    // prove a reset and not merely an untouched default.
    gm->playerScore = 5;
    gm->playerKillCount = 2;
    gm->playerDieTime = 3.5f;
    gm->firstRankFlag = true;
    gm->joyStick->setAxisValues(0.4f, -0.8f);
    auto* base = gm->joyStick->gameObject()->child(0)->getComponent<RectLayout>();
    auto* stick = gm->joyStick->gameObject()->child(1)->getComponent<RectLayout>();
    // The rest positions are taken before the next lines move the base and the stick, since they
    // are what the reset has to restore.
    const Vec2 baseRest = base->anchoredPosition, stickRest = stick->anchoredPosition;
    base->anchoredPosition = {30, 40}; // left where the last touch dragged them
    stick->anchoredPosition = {55, 60};
    gm->boostButton->pressed = true;
    std::vector<Vec3> before;
    for (size_t i = 0; i < 40; ++i) {
        // 77 marks a bot's current life. A bot that startGame sent through a new life would not be
        // expected to keep both this score and its position.
        m.bot(i)->score = 77;
        before.push_back(gm->knights[i]->position());
    }
    int started = 0;
    const auto token = GameManager::OnGameStart.subscribe([&] { ++started; });
    // Drops the events sent up to now, so that the first event found later is the one startGame
    // sends.
    m.analytics.clear();

    gm->startGame();
    // The event belongs to the class and the handler refers to the local counter, so the handler
    // has to go before this test's frame does.
    GameManager::OnGameStart.unsubscribe(token);

    EXPECT_EQ(gm->playerScore, 0);
    EXPECT_EQ(gm->playerKillCount, 0);
    EXPECT_EQ(gm->playerDieTime, 0.0f);
    EXPECT_FALSE(gm->firstRankFlag);
    EXPECT_TRUE(m.playerObject()->activeSelf());
    EXPECT_FALSE(gm->deadScene->activeSelf());
    EXPECT_TRUE(gm->inGameScene->activeSelf());
    EXPECT_EQ(gm->joyStick->horizontal, 0.0f);
    EXPECT_EQ(gm->joyStick->vertical, 0.0f);
    EXPECT_FALSE(gm->boostButton->pressed);
    // The stick's anchored position is written and then the joystick's own reset puts
    // stick and base back where they started.
    EXPECT_EQ(stick->anchoredPosition, stickRest);
    EXPECT_EQ(base->anchoredPosition, baseRest);
    EXPECT_EQ(gm->eventSystem->pixelDragThreshold, 15);
    EXPECT_EQ(started, 1);
    // Asserted because front() on an empty vector is undefined.
    ASSERT_FALSE(m.analytics.events().empty());
    EXPECT_EQ(m.analytics.events().front(), (RecordedEvent{"UI_Button_play", std::nullopt}));

    // Bots outside the player's landing zone keep their life as it was.
    const Vec2 landing = m.playerObject()->position().xy();
    int untouched = 0;
    for (size_t i = 0; i < 40; ++i) {
        // A bot closer than 15 units to the player's landing point may have been changed by the
        // start, so it is left out of the comparison.
        if (Vec2::distance(before[i].xy(), landing) < 15) continue;
        ++untouched;
        EXPECT_EQ(m.bot(i)->score, 77) << i;
        EXPECT_EQ(gm->knights[i]->position(), before[i]) << i;
    }
    // Guards the skip above: if most bots lay within the zone, the loop would check next to
    // nothing.
    EXPECT_GT(untouched, 20);
    EXPECT_EQ(gm->knights.size(), 40u);
    // The player was registered at launch, so starting a match must not add a second entry.
    EXPECT_EQ(m.refs.aiManager->knights.size(), 41u);
}

// --- Live scoreboard -----------------------------------------------------------------

// A match in play: bots and player with the scores a case gives, then one refresh.
class ScoreboardTest : public MatchTest {
protected:
    GameManager* gm = nullptr;

    void SetUp() override {
        m.launch();
        gm = m.gm;
        gm->startGame(); // the player is "Vorlance io"
        m.step();        // every knight has found its crown slot
        // The scores are cleared after the step, so that points gained during it do not get into a
        // test's numbers.
        for (size_t i = 0; i < 40; ++i)
            m.bot(i)->score = 0;
        setPlayerScore(0);
    }
    // The player's score lives in two places. The knight's score is what the board sorts and
    // prints in its rows; the manager's playerScore feeds the counter, and its being zero or not
    // decides whether a rank is taken from the sort. Tests keep the two equal unless the
    // difference is what they check.
    void setPlayerScore(int s) {
        m.refs.player->score = s;
        gm->playerScore = s;
    }
    [[nodiscard]] const std::string& botName(size_t i) const { return gm->knights[i]->name(); }
    // Rows are indexed from 0 while the printed positions and playerRank start at 1.
    [[nodiscard]] std::string row(size_t r) const { return gm->leaderboardNames[r]->text; }
    [[nodiscard]] std::string rowScore(size_t r) const { return gm->leaderboardScores[r]->text; }
    [[nodiscard]] Color rowColor(size_t r) const { return gm->leaderboardNames[r]->color; }
    // A crown is shown or hidden through the alpha of its slot: 1 when worn, 0 when not.
    [[nodiscard]] float crown(const Knight* k) const { return k->crownSlot->color.a; }
};

TEST_F(ScoreboardTest, AllAtZeroShowsTheFirstBotsAndAPlaceholderRank) {
    setPlayerScore(0);
    // A cleared flag lets the next refresh draw a placeholder rank. While the player's score is 0,
    // the position in the sort is not used as the rank.
    gm->firstRankFlag = false;
    gm->playerRank = 0;
    gm->printScores();
    // With all scores equal nobody is exchanged, so the rows show bots 0 to 4 in registration
    // order.
    for (size_t r = 0; r < 5; ++r) {
        EXPECT_EQ(row(r), std::to_string(r + 1) + ". " + botName(r));
        EXPECT_EQ(rowScore(r), "0");
        EXPECT_EQ(rowColor(r), Color::white());
    }
    EXPECT_EQ(crown(m.bot(0)), 1.0f);
    for (size_t i = 1; i < 40; ++i)
        EXPECT_EQ(crown(m.bot(i)), 0.0f) << i;
    EXPECT_GE(gm->playerRank, 36);
    EXPECT_LE(gm->playerRank, 41);
    // The area is for ranks above 5. This refresh began with rank 0 and leaves it hidden although
    // it draws 36 or more; the second one begins with that rank and shows the area.
    EXPECT_FALSE(gm->leaderboardPlayerArea->activeSelf()) << "shown from the next refresh on";
    EXPECT_EQ(gm->leaderBoardPlayerNameText->text, std::to_string(gm->playerRank) + ". Vorlance io");
    gm->printScores();
    EXPECT_TRUE(gm->leaderboardPlayerArea->activeSelf());

    // The placeholder is drawn once per match, uniformly from 36 to 41.
    std::set<int> ranks;
    // Clearing the flag each time forces a new draw. 600 draws over six values miss one of them
    // with a negligible chance, so the exact set proves that both ends are reached and nothing
    // beyond them; it does not measure evenness.
    for (int i = 0; i < 600; ++i) {
        gm->firstRankFlag = false;
        gm->printScores();
        ranks.insert(gm->playerRank);
    }
    EXPECT_EQ(ranks, (std::set<int>{36, 37, 38, 39, 40, 41}));
}

TEST_F(ScoreboardTest, APlayerAboveEveryBotLeadsInYellowWithTheCrown) {
    for (size_t i = 0; i < 40; ++i)
        m.bot(i)->score = static_cast<int>(i);
    setPlayerScore(500);
    // Bot 0 starts with the crown, so the loop over the bots also proves that the refresh takes it
    // off a former leader.
    m.bot(0)->crownSlot->color.a = 1;
    gm->printScores();
    EXPECT_EQ(row(0), "1. Vorlance io");
    EXPECT_EQ(rowScore(0), "500");
    EXPECT_EQ(rowColor(0), YELLOW);
    for (size_t r = 1; r < 5; ++r) {
        // Bot i has score i and the player is on top, so row index 1 belongs to bot 39 with 39
        // points, row index 2 to bot 38, and so on.
        EXPECT_EQ(row(r), std::to_string(r + 1) + ". " + botName(40 - r));
        EXPECT_EQ(rowScore(r), std::to_string(40 - r));
        EXPECT_EQ(rowColor(r), Color::white());
    }
    EXPECT_EQ(gm->playerRank, 1);
    EXPECT_EQ(crown(m.refs.player), 1.0f);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(crown(m.bot(i)), 0.0f) << i;
    // The player already stands in one of the five rows, so the separate player row stays hidden.
    EXPECT_FALSE(gm->leaderboardPlayerArea->activeSelf());

    // Overtaken: the crown comes off the player's head.
    m.bot(7)->score = 900;
    gm->printScores();
    EXPECT_EQ(gm->playerRank, 2);
    EXPECT_EQ(crown(m.refs.player), 0.0f);
    EXPECT_EQ(crown(m.bot(7)), 1.0f);

    // A scene with no row slots draws no rows, yet the crown still follows the leader.
    gm->leaderboardNames.clear();
    gm->leaderboardScores.clear();
    m.bot(3)->score = 1000;
    gm->printScores();
    EXPECT_EQ(crown(m.bot(3)), 1.0f);
    EXPECT_EQ(crown(m.bot(7)), 0.0f);
}

TEST_F(ScoreboardTest, TiesKeepTheWorkingOrderOfTheExchanges) {
    m.bot(2)->score = 100;
    m.bot(5)->score = 100;
    setPlayerScore(100);
    gm->printScores();
    // Each position swaps in the first of the highest remaining scores. Bot 2 changes places with
    // bot 0, bot 5 with bot 1, and the player, last in the list, with bot 0, now at index 2. That
    // sends bot 0 to the end and bot 1 to index 5, so bots 3 and 4 follow. A stable sort would
    // show bots 0 and 1 there instead.
    const std::string expected[] = {botName(2), botName(5), "Vorlance io", botName(3), botName(4)};
    for (size_t r = 0; r < 5; ++r)
        EXPECT_EQ(row(r), std::to_string(r + 1) + ". " + expected[r]);
    EXPECT_EQ(gm->playerRank, 3);
    EXPECT_EQ(rowColor(2), YELLOW);
    EXPECT_EQ(crown(m.bot(2)), 1.0f);
    // Only the first of the tied leaders wears the crown; an equal score is not enough.
    EXPECT_EQ(crown(m.bot(5)), 0.0f);
    EXPECT_EQ(crown(m.refs.player), 0.0f);
}

TEST_F(ScoreboardTest, ABotWithThePlayersNameIsDrawnInYellowToo) {
    m.bot(10)->SetName("Vorlance io");
    m.bot(10)->score = 50;
    setPlayerScore(20);
    gm->printScores();
    EXPECT_EQ(row(0), "1. Vorlance io");
    EXPECT_EQ(rowScore(0), "50");
    EXPECT_EQ(row(1), "2. Vorlance io");
    EXPECT_EQ(rowScore(1), "20");
    EXPECT_EQ(rowColor(0), YELLOW);
    EXPECT_EQ(rowColor(1), YELLOW);
    EXPECT_EQ(rowColor(2), Color::white());
    // The player is recognised by name, so the namesake at position 1 counts as a match first and
    // the player at position 2 replaces it.
    EXPECT_EQ(gm->playerRank, 2) << "the last matching position of the pass";
    // The crown follows the rank through the pass: the match at position 1 puts it on and the
    // match at position 2 takes it off again.
    EXPECT_EQ(crown(m.refs.player), 0.0f);
    EXPECT_EQ(crown(m.bot(10)), 1.0f);
}

TEST_F(ScoreboardTest, LongNamesAreCutAtTwelveCharacters) {
    // A name of up to 12 characters is shown whole; a longer one keeps its first 12 and gets a
    // full stop. The last case has 13 letters of two bytes each, so counting bytes would cut it
    // after six.
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {"Abcdefghijk", "1. Abcdefghijk"},
        {"Abcdefghijkl", "1. Abcdefghijkl"},
        {"Abcdefghijklm", "1. Abcdefghijkl."},
        {"Abcdefghijklmnopq", "1. Abcdefghijkl."},
        // Characters, not bytes: a cut never splits one.
        {"\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"
         "\xC3\x89",
         "1. "
         "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89."},
    };
    // 9 points against zero for the others keep bot 0 in the first row for each name.
    m.bot(0)->score = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.bot(0)->SetName(c.name);
        gm->printScores();
        EXPECT_EQ(row(0), c.shown);
    }
    // The player's own row always shows the whole name.
    m.refs.player->SetName("Maximilian-Augustus");
    // One point puts the player second, behind bot 0's 9. The same 19-character name then appears
    // whole in the player's row and cut after "Maximilian-A" in the board.
    setPlayerScore(1);
    gm->printScores();
    EXPECT_EQ(gm->leaderBoardPlayerNameText->text, "2. Maximilian-Augustus");
    EXPECT_EQ(row(1), "2. Maximilian-A.");
}

TEST_F(ScoreboardTest, TheLiveCounters) {
    struct Case {
        float seconds;
        const char* shown;
    } cases[] = {{0, "0 s"}, {59.9f, "59 s"}, {60, "60 s"}, {125.5f, "125 s"}};
    // Seconds are cut down, not rounded, and are not turned into minutes. This label has a space
    // before the unit, unlike the times on the records screen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        gm->playerDieTime = c.seconds;
        gm->printScores();
        EXPECT_EQ(gm->playerSurviveTimeText->text, c.shown);
    }
    setPlayerScore(340);
    gm->playerKillCount = 3;
    gm->printScores();
    EXPECT_EQ(gm->playerScoreText->text, "340");
    EXPECT_EQ(gm->playerKillText->text, "3");
    EXPECT_EQ(gm->leaderBoardPlayerScoreText->text, "340");
}

TEST_F(ScoreboardTest, RefreshedEveryFrameWhileThePanelIsOn) {
    m.refs.player->isDead = true; // keeps the player's own steps out of the way
    gm->playerScore = 12;
    m.step();
    EXPECT_EQ(gm->playerScoreText->text, "12");
    // The refresh depends on the panel being active. While it is off the label keeps the old "12",
    // though the score behind it is already 13.
    gm->leaderBoard->setActive(false);
    gm->playerScore = 13;
    m.step();
    EXPECT_EQ(gm->playerScoreText->text, "12");
}

// The board as a whole selection sort with exchange draws it, for comparison.
struct Board {
    std::vector<std::string> rows;
    std::vector<Color> rowColors;
    // The rank and the player's crown start from the manager's state before the refresh, because
    // the sort may leave either of them as it was.
    int rank = 0;
    float playerCrown = 0;
    std::vector<float> botCrowns;
    bool playerRowShown = false;
};

TEST_F(ScoreboardTest, TheBoardIsTheWholeSortsOnRandomScores) {
    // A fixed seed makes the rounds the same in each run, so the round number in a failure's trace
    // is enough to find it again.
    Random rng(17);
    // A copy of the names as they were at the start. The rounds rename bots, and a bot that is no
    // namesake in a round gets its own name back from here.
    const std::vector<std::string> ownNames = [&] {
        std::vector<std::string> v;
        for (size_t i = 0; i < 40; ++i)
            v.push_back(botName(i));
        return v;
    }();
    // 0.5 is neither worn nor hidden. Bots' crowns are set to 1 or 0 from any value, while the
    // player's changes only from exactly 0 or exactly 1, so 0.5 must survive there.
    const float alphas[] = {0, 1, 0.5f};
    gm->firstRankFlag = true; // no placeholder draw
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        // Scores from a narrow range, so that ties are everywhere; now and then a namesake
        // of the player or of another bot, and crowns in any state.
        const int range = rng.range(1, 8) * (rng.range(0, 4) == 0 ? 100 : 1);
        // The upper end of a draw is excluded, so range is 1 to 7, or 100 to 700 in about one
        // round of four, and scores run from 0 to range - 1. In a narrow round 41 knights share at
        // most seven values; with range 1 all of them have 0.
        for (size_t i = 0; i < 40; ++i) {
            Knight* bot = m.bot(i);
            bot->score = rng.range(0, range);
            // About one bot in thirty takes the player's name and as many take a name drawn from
            // the bots' list, so that matching by name and matching by knight give different
            // boards.
            const int r = rng.range(0, 30);
            bot->SetName(r == 0   ? std::string("Vorlance io")
                         : r == 1 ? ownNames[size_t(rng.range(0, 40))]
                                  : ownNames[i]);
            bot->crownSlot->color.a = alphas[rng.range(0, 3)];
        }
        m.refs.player->score = rng.range(0, range);
        // In about a quarter of the rounds the manager's score is 0 while the knight's may not be.
        // The rank must then stay as it was, even though the player can stand high on the board.
        gm->playerScore = rng.range(0, 4) == 0 ? 0 : m.refs.player->score;
        if (rng.range(0, 5) == 0) gm->playerScore = rng.range(0, range) + 1; // the two may differ
        // A leftover rank from 0 to 44, on both sides of the limit of five. It decides the result
        // when the sort is not allowed to set a rank.
        gm->playerRank = rng.range(0, 45);
        m.refs.player->crownSlot->color.a = alphas[rng.range(0, 3)];

        // The expected board is worked out before printScores runs, since that call overwrites the
        // rank and the crowns the model starts from.
        Board want;
        {
            const std::string& playerName = m.playerObject()->name();
            std::vector<int> sc;
            std::vector<std::string> nm;
            for (size_t i = 0; i < 40; ++i) {
                sc.push_back(m.bot(i)->score);
                nm.push_back(botName(i));
            }
            // The player goes in last, behind all the bots. The order matters for ties, because
            // the exchanges start from it.
            sc.push_back(m.refs.player->score);
            nm.push_back(playerName);
            want.rank = gm->playerRank;
            want.playerCrown = m.refs.player->crownSlot->color.a;
            for (size_t i = 0; i < sc.size(); ++i) {
                size_t best = i;
                // The strict comparison keeps the first of equal scores, so an entry is exchanged
                // only for a greater one.
                for (size_t j = i; j < sc.size(); ++j)
                    if (sc[j] > sc[best]) best = j;
                std::swap(sc[i], sc[best]);
                std::swap(nm[i], nm[best]);
                // Compares names, not knights, so a bot with the player's name also sets the rank
                // and moves the player's crown. The last match of the pass decides.
                if (nm[i] != playerName) continue;
                if (gm->playerScore != 0) want.rank = static_cast<int>(i) + 1;
                if (want.rank == 1 && want.playerCrown == 0)
                    want.playerCrown = 1;
                else if (want.rank != 1 && want.playerCrown == 1)
                    want.playerCrown = 0;
            }
            want.playerRowShown = want.rank > 5;
            // Bots' crowns go by the leader's name. If two bots share it both wear a crown, and so
            // does a bot named like a leading player.
            for (size_t i = 0; i < 40; ++i)
                want.botCrowns.push_back(botName(i) == nm[0] ? 1.0f : 0.0f);
            for (size_t r = 0; r < 5; ++r) {
                want.rows.push_back(std::to_string(r + 1) + ". " + nm[r] + " " + std::to_string(sc[r]));
                want.rowColors.push_back(nm[r] == playerName ? YELLOW : Color::white());
            }
        }

        gm->printScores();
        for (size_t r = 0; r < 5; ++r) {
            EXPECT_EQ(row(r) + " " + rowScore(r), want.rows[r]) << "row " << r;
            EXPECT_EQ(rowColor(r), want.rowColors[r]) << "row " << r;
        }
        // Asserted, so that a wrong rank ends the test at its first round instead of filling the
        // log with failures that follow from it.
        ASSERT_EQ(gm->playerRank, want.rank);
        EXPECT_EQ(crown(m.refs.player), want.playerCrown);
        for (size_t i = 0; i < 40; ++i)
            EXPECT_EQ(crown(m.bot(i)), want.botCrowns[i]) << "bot " << i;
        EXPECT_EQ(gm->leaderboardPlayerArea->activeSelf(), want.playerRowShown);
    }
}

// --- Game over -----------------------------------------------------------------------

struct Bests {
    int kill, score, time;
};

class GameOverTest : public MatchTest {
protected:
    void SetUp() override { m.launch(); }

    // Plays a match to the given result.
    void playMatch(int kills, int score, float seconds) {
        // startGame zeroes the counters, so the match's result can be written only after it. The
        // recorders are cleared last, which leaves just what the end of the match sends.
        m.gm->startGame();
        m.gm->playerKillCount = kills;
        m.gm->playerScore = score;
        m.gm->playerDieTime = seconds;
        m.analytics.clear();
        m.service.clearRecords();
    }
    // Runs the sequence the way the player's knight does when its death effect ends.
    void gameOver() { m.refs.player->startRoutine(m.gm->getDeadSceneCoroutine()); }
    // The two halves are separate so that a test can change the scene between the play and its
    // end, as the test of the return to the records screen does.
    void endMatch(int kills, int score, float seconds) {
        playMatch(kills, score, seconds);
        gameOver();
    }
};

TEST_F(GameOverTest, RecordsEventsAndSubmissions) {
    using Score = RecordingGameService::ScoreReport;
    struct Case {
        const char* title;
        // No value means that no best is stored. In bestsAfter it means more: the keys for the
        // bests must still be absent after the match.
        std::optional<Bests> stored;
        bool signedIn;
        int kills, score;
        float seconds;
        // The expected events in order: the session time with its fraction, then one for each best
        // that was beaten, then kills, score and survived time. Only a greater value is a new
        // best; an equal one sends no best event and no score to the service.
        std::vector<RecordedEvent> events;
        std::vector<Score> submitted;
        std::vector<std::string> texts; // last kill, score, time; best kill, score, time
        std::optional<Bests> bestsAfter;
    } cases[] = {
        {"a first match",
         std::nullopt,
         true,
         0,
         0,
         0.7f,
         {{"GD_playSessionTime", 0.7f}, {"GD_Kills", 0.f}, {"GD_Score", 0.f}, {"GD_Survivetime", 0.f}},
         {},
         {"0", "0", "0s", "0", "0", "0s"},
         std::nullopt},
        {"equal to the bests",
         Bests{5, 100, 30},
         true,
         5,
         100,
         30.9f,
         {{"GD_playSessionTime", 30.9f}, {"GD_Kills", 5.f}, {"GD_Score", 100.f}, {"GD_Survivetime", 30.f}},
         {},
         {"5", "100", "30s", "5", "100", "30s"},
         Bests{5, 100, 30}},
        {"three new bests",
         Bests{1, 10, 5},
         true,
         2,
         20,
         6.5f,
         {{"GD_playSessionTime", 6.5f},
          {"GD_BestKill", 2.f},
          {"GD_BestScore", 20.f},
          {"GD_BestSurviveTime", 6.f},
          {"GD_Kills", 2.f},
          {"GD_Score", 20.f},
          {"GD_Survivetime", 6.f}},
         {{"board.kills", 2}, {"board.score", 20}, {"board.time", 6}},
         {"2", "20", "6s", "2", "20", "6s"},
         Bests{2, 20, 6}},
        {"12.9 seconds",
         std::nullopt,
         true,
         0,
         0,
         12.9f,
         {{"GD_playSessionTime", 12.9f},
          {"GD_BestSurviveTime", 12.f},
          {"GD_Kills", 0.f},
          {"GD_Score", 0.f},
          {"GD_Survivetime", 12.f}},
         {{"board.time", 12}},
         {"0", "0", "12s", "0", "0", "12s"},
         Bests{0, 0, 12}},
        {"new bests while signed out",
         std::nullopt,
         false,
         3,
         30,
         4.f,
         {{"GD_playSessionTime", 4.f},
          {"GD_BestKill", 3.f},
          {"GD_BestScore", 30.f},
          {"GD_BestSurviveTime", 4.f},
          {"GD_Kills", 3.f},
          {"GD_Score", 30.f},
          {"GD_Survivetime", 4.f}},
         {},
         {"3", "30", "4s", "3", "30", "4s"},
         Bests{3, 30, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The bests saved by one case would otherwise be the bar for the next.
        m.store = MemoryStore{};
        if (c.stored) {
            m.store.setInt(PrefKeys::BestKill, c.stored->kill);
            m.store.setInt(PrefKeys::BestScore, c.stored->score);
            m.store.setInt(PrefKeys::BestSurviveTime, c.stored->time);
        }
        m.launch();
        m.service.setAuthenticated(c.signedIn);
        endMatch(c.kills, c.score, c.seconds);

        // Comparing whole vectors checks the order and also that nothing else was sent.
        EXPECT_EQ(m.analytics.events(), c.events);
        EXPECT_EQ(m.service.scores(), c.submitted);
        GameManager* gm = m.gm;
        const UIText* labels[] = {gm->lastKillText, gm->lastPlayerScoreText, gm->lastSurviveTimeText,
                                  gm->bestKillText, gm->bestPlayerScoreText, gm->bestSurviveTimeText};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(labels[i]->text, c.texts[i]) << i;
        EXPECT_EQ(m.store.getInt(PrefKeys::LastKill), c.kills);
        EXPECT_EQ(m.store.getInt(PrefKeys::LastScore), c.score);
        // The time is stored in whole seconds with the fraction cut off. 12.9 becomes 12 and 0.7
        // becomes 0, which is why the first match sets no best time.
        EXPECT_EQ(m.store.getInt(PrefKeys::LastSurviveTime), static_cast<int>(c.seconds));
        if (c.bestsAfter) {
            EXPECT_EQ(m.store.getInt(PrefKeys::BestKill), c.bestsAfter->kill);
            EXPECT_EQ(m.store.getInt(PrefKeys::BestScore), c.bestsAfter->score);
            EXPECT_EQ(m.store.getInt(PrefKeys::BestSurviveTime), c.bestsAfter->time);
        } else {
            // hasKey is asked because a missing key and a stored 0 cannot be told apart by the
            // number alone.
            for (const char* key : {PrefKeys::BestKill, PrefKeys::BestScore, PrefKeys::BestSurviveTime}) {
                EXPECT_FALSE(m.store.hasKey(key)) << key << ": 0 is no new best";
            }
        }
    }
}

// Every match's record reaches the service, a best or not, once the app supplies it.
TEST_F(GameOverTest, EveryMatchHandsItsRecordToTheService) {
    m.service.setAuthenticated(true);
    endMatch(0, 0, 1);
    EXPECT_TRUE(m.service.matches().empty()) << "no record without the app's supplier";
    int asked = 0;
    // The text carries the number of calls so far, so the record that arrives shows how often the
    // supplier was asked.
    m.refs.social->matchRecord = [&] { return "record " + std::to_string(++asked); };
    endMatch(0, 0, 1);
    endMatch(4, 50, 9);
    // The match before this one beat nothing, its one second having been reached already. The
    // number 2 shows that the supplier was asked for it as well, and just once for each match.
    EXPECT_EQ(m.service.matches(), (std::vector<std::string>{"record 2"})) << "cleared at each match";
    m.service.setAuthenticated(false);
    endMatch(1, 5, 2);
    EXPECT_TRUE(m.service.matches().empty()) << "signed out: nothing sent, as for the scores";
}

TEST_F(GameOverTest, TheKillTotalStopsAtTheTopOfItsRange) {
    // Written after the launch in SetUp, so the total has to come from the store when the match
    // ends. INT32_MAX - 1 plus 3 kills would overflow and must stop at INT32_MAX; adding 2 more
    // must leave it there.
    m.store.setInt(PrefKeys::TotalKillCount, INT32_MAX - 1);
    endMatch(3, 10, 4.0f);
    EXPECT_EQ(m.store.getInt(PrefKeys::TotalKillCount), INT32_MAX);
    endMatch(2, 10, 4.0f);
    EXPECT_EQ(m.store.getInt(PrefKeys::TotalKillCount), INT32_MAX);
}

TEST_F(GameOverTest, BackToTheRecordsScreenWithTheBiggerStart) {
    int ended = 0;
    const auto token = GameManager::OnGameEnd.subscribe([&] { ++ended; });

    // Two matches in one launch: the end event must fire once for each, and the kill total adds up
    // to 2 + 3 = 5.
    endMatch(2, 40, 9);
    playMatch(3, 10, 5);
    // startGame stores the name it gave the player, so this other name has to be written after it.
    // Finding it in the field later shows that the field is filled from the store and not from
    // what was typed.
    m.store.setString(PrefKeys::PlayerName, "Kay");
    m.refs.playerController->gameCamera->orthographicSize = 17; // widened during the match
    m.gm->deadSceneInputField->setText("typed meanwhile");
    gameOver();
    GameManager::OnGameEnd.unsubscribe(token);

    GameManager* gm = m.gm;
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(m.playerObject()->activeSelf());
    // Only the survival time goes back to zero at the end; kills and score are cleared by the next
    // startGame.
    EXPECT_EQ(gm->playerDieTime, 0.0f);
    EXPECT_EQ(gm->playerScore, 10) << "the counters keep the match's values";
    EXPECT_EQ(gm->playerKillCount, 3);
    EXPECT_TRUE(gm->isStartBiggerReady);
    // The bigger start's area takes the place of the plain play button after a match, the reverse
    // of the state after a launch.
    EXPECT_TRUE(gm->startBiggerArea->activeSelf());
    EXPECT_FALSE(gm->defaultPlayButton->activeSelf());
    EXPECT_TRUE(gm->deadScene->activeSelf());
    EXPECT_FALSE(gm->inGameScene->activeSelf());
    EXPECT_EQ(m.refs.playerController->gameCamera->orthographicSize, m.config.initialZoomFactor);
    EXPECT_EQ(m.store.getInt(PrefKeys::TotalKillCount), 5);
    EXPECT_EQ(m.store.getInt(PrefKeys::IsFirstPlay), 1);
    EXPECT_EQ(gm->deadSceneInputField->text(), "Kay") << "the stored name is shown again";
}

// --- Menu and popup actions ----------------------------------------------------------

TEST_F(MatchTest, MenuHandlers) {
    // The five flags stand for the records screen, the in-game screen, the screenshot popup, the
    // bigger start's area and the plain play button, in that order, which the after values of the
    // cases follow.
    struct Panels {
        bool dead, inGame, popup, bigger, play;
        bool operator==(const Panels&) const = default;
    };
    struct Case {
        const char* title;
        // A plain function pointer is enough, since the lambdas capture nothing and get the
        // manager as their argument.
        void (*press)(GameManager&);
        std::vector<std::string> events;
        Panels after;
    } cases[] = {
        {"close the bigger start",
         [](GameManager& g) { g.CloseStartBigger(); },
         {},
         {true, false, false, false, true}},
        {"screenshot popup",
         [](GameManager& g) { g.getScreenshotScreen(); },
         {"UI_POPUP_Leaderboard"},
         {false, false, true, true, false}},
        {"close the popup",
         [](GameManager& g) { g.closeScreenShotScreen(); },
         {},
         {true, false, false, true, false}},
        {"share the screenshot",
         [](GameManager& g) { g.shareScreenShotFacebook(); },
         {"UI_Button_Facebook_Screenshot"},
         {true, false, false, true, false}},
        {"post the screenshot",
         [](GameManager& g) { g.shareScreenShotTwitter(); },
         {"UI_Button_Twitter_Screenshot"},
         {true, false, false, true, false}},
        {"share the game",
         [](GameManager& g) { g.shareGame(); },
         {"UI_Button_Share_Game_Link"},
         {true, false, false, true, false}},
        {"like",
         [](GameManager& g) { g.likeFacebook(); },
         {"UI_Button_facebook_like"},
         {true, false, false, true, false}},
        {"a named button",
         [](GameManager& g) { g.SendAnalyticEvent("UI_Button_custom"); },
         {"UI_Button_custom"},
         {true, false, false, true, false}},
        {"follow", [](GameManager& g) { g.followTwitter(); }, {}, {true, false, false, true, false}},
        {"settings, tutorial, rating, controller",
         [](GameManager& g) {
             // These handlers share one case because the same is expected of all of them: no
             // event, and no panel changed.
             g.getSettingsScene();
             g.closeSettingsScene();
             g.getTutorialScene(1);
             g.CloseTutorial();
             g.rateGame(1);
             g.closeRatePopup();
             g.changeController(1);
         },
         {},
         {true, false, false, true, false}},
    };
    m.launch();
    // The scene is launched once for all the cases, so the panels are put into the same state
    // before each press. A handler that touches no panel must end with records screen on, game
    // off, popup off, bigger start on and play button off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        GameManager& g = *m.gm;
        // The records screen after a game over, the popup open where a share button needs it.
        g.deadScene->setActive(true);
        g.inGameScene->setActive(false);
        g.screenShotPopUp->setActive(false);
        g.startBiggerArea->setActive(true);
        g.defaultPlayButton->setActive(false);
        m.analytics.clear();
        c.press(g);
        std::vector<std::string> sent;
        for (const RecordedEvent& e : m.analytics.events()) {
            sent.push_back(e.name);
            // Events from menu buttons are sent by name alone, unlike those at the end of a match,
            // which carry numbers.
            EXPECT_FALSE(e.value.has_value()) << e.name;
        }
        EXPECT_EQ(sent, c.events);
        EXPECT_EQ(
            (Panels{g.deadScene->activeSelf(), g.inGameScene->activeSelf(), g.screenShotPopUp->activeSelf(),
                    g.startBiggerArea->activeSelf(), g.defaultPlayButton->activeSelf()}),
            c.after);
        m.step(); // a capture started by a share runs to its end
    }
}

TEST_F(MatchTest, TheBiggerStartSendsItsEventThenStartsTheMatchWithItsHeadStart) {
    m.launch();
    m.analytics.clear();
    m.gm->ShowIncentivizedAd();
    // At least two events are needed before the first two are read by index; more may follow them.
    ASSERT_GE(m.analytics.events().size(), 2u);
    EXPECT_EQ(m.analytics.events()[0].name, "UI_Button_StartBigger_Play");
    EXPECT_EQ(m.analytics.events()[1].name, "UI_Button_play");
    EXPECT_TRUE(m.playerObject()->activeSelf());
    EXPECT_TRUE(m.gm->inGameScene->activeSelf());
    // startGame sets the score to zero, so the head start has to be added after it, and to both
    // copies: the knight's score and the manager's.
    EXPECT_EQ(m.refs.player->score, GameManager::headStartPoints());
    EXPECT_EQ(m.gm->playerScore, GameManager::headStartPoints());
    EXPECT_EQ(m.gm->playerKillCount, 0);
}

TEST_F(MatchTest, TheLeaderboardButtonSignsInFirst) {
    m.launch();
    m.analytics.clear();
    m.gm->getLeaderboard();
    EXPECT_EQ(m.analytics.events(), (std::vector<RecordedEvent>{{"UI_Button_Leaderboard", std::nullopt}}));
    EXPECT_EQ(m.service.authenticateCalls(), 1);
    // The button was pressed once. A step later the leaderboard has been requested, so the player
    // need not press again after signing in.
    m.step();
    EXPECT_EQ(m.service.leaderboardUIRequests(), 1);
}

TEST_F(MatchTest, ASecondMatchManagerRemovesOnlyItself) {
    m.launch();
    GameObject* host = m.scene->createObject("Host");
    // The host is inactive while the component is added and gets its references, so they are in
    // place when it first becomes active.
    host->setActive(false);
    auto* second = host->addComponent<GameManager>();
    second->deadSceneInputField = m.gm->deadSceneInputField;
    second->leaderBoard = m.gm->leaderBoard;
    host->setActive(true);
    m.step();
    // The first manager must stay the shared instance; the second gives way by removing its own
    // component and leaves its object, which may carry other things, in the scene.
    EXPECT_EQ(GameManager::Instance, m.gm);
    EXPECT_EQ(m.scene->find("Host"), host) << "the object stays";
    EXPECT_EQ(host->getComponent<GameManager>(), nullptr);
}

} // namespace
