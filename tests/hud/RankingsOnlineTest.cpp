// The rankings card of a game pointed at an online service (a stand-in server on
// loopback): names, ranks and the player's own row picked out, the period switch, and
// the last answer shown, said to be old, once the server is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "app/MatchRecord.h"
#include "app/MatchStats.h"
#include "app/Replay.h"
#include "base/PrefKeys.h"
#include "hud/LeaderboardScreen.h"
#include "hud/Toast.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/sdk/HttpGameService.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Style.h"
#include "platform/ui/UI.h"
#include "services/SocialPlatformsManager.h"
#include "tests/store/TestSupport.h"
#include "tests/support/FakeGameServer.h"

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<Game> start(const test::TempDir& dir, const std::string& url) {
    std::ofstream(dir.file("settings.json")) << "{\"gameServiceURL\": \"" << url << "\"}";
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.dataDir = dir.path().string();
    std::string error;
    auto game = Game::create(opt, error);
    EXPECT_TRUE(game) << error;
    return game;
}

// Frames on the game's clock until `done` (bounded: 10 s).
bool framesUntil(Game& game, const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        game.step(1.0f / 60);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(RankingsOnline, TheCardShowsNamesAndPicksOutThePlayersOwnRowAndStillShowsThemOffline) {
    test::TempDir dir;
    auto server = std::make_unique<test::FakeGameServer>();
    server->setBoard([](const httplib::Request& req, httplib::Response& res) {
        const bool today = req.get_param_value("period") == "day";
        std::vector<std::pair<std::string, long>> rows = {{"Zed", 900}, {"Ada", 120}, {"Bo", 90}};
        if (today) rows = {{"Early Bird", 40}};
        res.set_content(
            test::FakeGameServer::boardAnswer(req.matches[1], today ? "day" : "all", rows, today ? -1 : 1),
            "application/json");
    });
    auto game = start(dir, server->url());
    ASSERT_TRUE(game);
    LeaderboardScreen* card = game->refs.rankings;
    ASSERT_TRUE(card->online) << "a server address chooses the online service";
    Services::prefs().setString(PrefKeys::PlayerName, "Ada");
    game->refs.social->ShowLeaderboard();
    ASSERT_TRUE(framesUntil(*game, [&] { return card->rows[0].name->text == "Zed"; }));
    EXPECT_TRUE(card->panel->activeSelf());
    EXPECT_FALSE(card->localBoards->activeSelf());
    const UiStyle style;
    EXPECT_EQ(card->rows[0].rank->text, "1");
    EXPECT_EQ(card->rows[0].value->text, "900");
    EXPECT_EQ(card->rows[1].name->text, "Ada");
    EXPECT_EQ(card->rows[1].name->color, style.playerHighlight) << "the player's own row";
    EXPECT_NE(card->rows[0].name->color, style.playerHighlight);
    EXPECT_EQ(card->rows[3].name->text, "");
    EXPECT_NE(card->status->text.find("updated"), std::string::npos) << card->status->text;

    card->boardTabs[1]->click(); // survival: seconds
    EXPECT_TRUE(framesUntil(*game, [&] { return card->rows[0].value->text == "900s"; }));
    card->periodTabs[1]->click();
    ASSERT_TRUE(framesUntil(*game, [&] { return card->rows[0].name->text == "Early Bird"; }));
    EXPECT_NE(card->status->text.find("not ranked"), std::string::npos) << card->status->text;
    card->periodTabs[0]->click();
    EXPECT_EQ(card->rows[0].name->text, "Zed");

    // The server goes; the next run shows the last answer and says how old it is.
    server.reset();
    game.reset();
    game = start(dir, "http://127.0.0.1:" + std::to_string(test::FakeGameServer::freePort()));
    ASSERT_TRUE(game);
    card = game->refs.rankings;
    card->show();
    EXPECT_EQ(card->rows[0].name->text, "Zed");
    EXPECT_EQ(card->rows[1].name->color, style.playerHighlight);
    ASSERT_TRUE(framesUntil(*game, [&] { return card->status->text.find("offline") != std::string::npos; }))
        << card->status->text;
    EXPECT_NE(card->status->text.find("last updated"), std::string::npos) << card->status->text;
    EXPECT_EQ(card->rows[0].name->text, "Zed");
}

// MOVE on one device gives a code; typed on another device's card, that device plays
// as the same player from then on.
TEST(RankingsOnline, ACodeFromOneDeviceTypedOnAnotherMovesThePlayer) {
    test::FakeGameServer server;
    test::TempDir first, second;
    std::string code, player;
    {
        auto game = start(first, server.url());
        ASSERT_TRUE(game);
        LeaderboardScreen* card = game->refs.rankings;
        card->show();
        ASSERT_TRUE(card->moveButton->gameObject()->activeSelf());
        ASSERT_TRUE(framesUntil(*game, [&] { return card->online->hasPlayer(); }));
        card->moveButton->click();
        EXPECT_TRUE(card->transferPanel->activeSelf());
        EXPECT_FALSE(card->onlineBoards->activeSelf());
        card->getCodeButton->click();
        ASSERT_TRUE(framesUntil(*game, [&] { return !card->codeText->text.empty(); }));
        code = card->codeText->text;
        player = card->online->playerId();
        ASSERT_TRUE(framesUntil(*game, [&] { return !card->online->savingPlayer(); }));
    }
    auto game = start(second, server.url());
    ASSERT_TRUE(game);
    LeaderboardScreen* card = game->refs.rankings;
    card->show();
    card->moveButton->click();
    card->codeField->setText(code);
    card->useCodeButton->click();
    ASSERT_TRUE(framesUntil(*game, [&] { return card->online->playerId() == player; }));
    EXPECT_NE(card->transferStatus->text.find("now plays as"), std::string::npos)
        << card->transferStatus->text;
    card->moveButton->click();
    EXPECT_TRUE(card->onlineBoards->activeSelf()) << "back to the boards";
}

// A name the server will not take is said to the player, once, over the records screen.
TEST(RankingsOnline, ANameTheServerRefusesIsSaidOnce) {
    test::TempDir dir;
    test::FakeGameServer server;
    server.setRefusedName("Rude");
    auto game = start(dir, server.url());
    ASSERT_TRUE(game);
    Services::prefs().setString(PrefKeys::PlayerName, "Rude");
    Toast* toast = game->refs.toast;
    game->refs.social->ShowLeaderboard(); // the first use: the player is made, the name sent
    ASSERT_TRUE(framesUntil(*game, [&] { return toast->showing(); }));
    EXPECT_NE(toast->label->text.find("not allowed"), std::string::npos) << toast->label->text;
    EXPECT_NE(game->refs.rankings->status->text.find("not allowed"), std::string::npos);
    EXPECT_EQ(server.requests("/v1/players/me/name"), 1);
}

// Each match goes to the server as its record, once the match is over, and the record is
// the player's the server made: it names them, and it replays.
TEST(RankingsOnline, EachMatchGoesToTheServerAsARecordThatNamesThePlayer) {
    test::TempDir dir;
    test::FakeGameServer server;
    std::string bytes, player;
    {
        auto game = start(dir, server.url());
        ASSERT_TRUE(game);
        // Made at launch: in a real window the server answers long before a match ends.
        ASSERT_TRUE(framesUntil(*game, [&] { return game->online && game->online->hasPlayer(); }));
        addAutopilot(*game, 4, 1);
        for (int i = 0; i < 60 * 600 && game->stats->matchesEnded < 1; ++i)
            game->step(1.0f / 60);
        ASSERT_EQ(game->stats->matchesEnded, 1u);
        ASSERT_TRUE(framesUntil(*game, [&] { return !server.matchAttempts().empty(); }));
        bytes = server.matchAttempts().front().bytes;
        ASSERT_TRUE(game->online && game->online->hasPlayer());
        player = game->online->playerId();
    }
    Input::get().reset(); // one game at a time: the replay makes its own
    MatchRecord r;
    std::string error;
    ASSERT_TRUE(readMatchRecord(bytes, r, error)) << error;
    EXPECT_EQ(r.owner, player);
    EXPECT_EQ(r.matchesEnded, 1u);
    ReplayOutcome out;
    ASSERT_TRUE(replayRecord(bytes, VL_ASSETS_DIR, out, error)) << error;
    EXPECT_TRUE(out.reproduced) << out.line();
}

// A match that ends before the game first reaches the server names nobody; once the
// server has made the player, the queued record goes as theirs, and replays.
TEST(RankingsOnline, AMatchPlayedBeforeTheServerIsReachedGoesAsThePlayersOnceItIs) {
    test::TempDir dir;
    const int port = test::FakeGameServer::freePort();
    ASSERT_GT(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    {
        auto game = start(dir, url); // nothing listens there yet
        ASSERT_TRUE(game);
        addAutopilot(*game, 4, 1);
        for (int i = 0; i < 60 * 600 && game->stats->matchesEnded < 1; ++i)
            game->step(1.0f / 60);
        ASSERT_EQ(game->stats->matchesEnded, 1u);
        ASSERT_TRUE(game->online && !game->online->hasPlayer());
    }
    Input::get().reset();
    test::FakeGameServer server(port);
    ASSERT_EQ(server.port(), port);
    std::string bytes, player;
    {
        auto game = start(dir, url);
        ASSERT_TRUE(game);
        ASSERT_TRUE(framesUntil(*game, [&] { return !server.matchAttempts().empty(); }));
        bytes = server.matchAttempts().front().bytes;
        player = game->online->playerId();
    }
    Input::get().reset();
    MatchRecord r;
    std::string error;
    ASSERT_TRUE(readMatchRecord(bytes, r, error)) << error;
    EXPECT_EQ(r.owner, player);
    EXPECT_FALSE(player.empty());
    ReplayOutcome out;
    ASSERT_TRUE(replayRecord(bytes, VL_ASSETS_DIR, out, error)) << error;
    EXPECT_TRUE(out.reproduced) << out.line();
}

} // namespace
} // namespace vl
