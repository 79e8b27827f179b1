// The game service end to end: the real server process, real HTTP on loopback, a real
// PostgreSQL database per test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/MatchRecord.h"
#include "server/Boards.h"
#include "tests/server/ServerHarness.h"

namespace vl::test {
namespace {

using namespace std::chrono_literals;

// Gives each test its own database, server process and HTTP client. Derived fixtures change the
// command line or the program by overriding moreArgs() and binary(). A test that restarts the
// server must make a new Api, since every start takes a free port and api_ keeps the old one.
class ServerTest : public ::testing::Test {
protected:
    // Runs after construction, so the overrides of moreArgs() and binary() in a derived fixture
    // are the ones called; from a constructor the base versions would run.
    void SetUp() override {
        server_ = std::make_unique<ServerProcess>(db_.conninfo(), moreArgs(), binary());
        ASSERT_GT(server_->port(), 0) << "the server did not start";
        api_ = std::make_unique<Api>(server_->port());
    }
    virtual std::vector<std::string> moreArgs() { return {}; }
    virtual const char* binary() { return VL_SERVER_TEST_HOST; }

    // A new player with a name; the submission ranked.
    Account rankedPlayer(const std::string& name, const std::string& record) {
        // The checks are EXPECT because ASSERT returns without a value and cannot stand in a
        // function that returns an Account. A failed step therefore shows here and the caller
        // carries on with whatever account came back.
        Account a = api_->newPlayer();
        EXPECT_EQ(api_->setName(a, name).status, 200);
        const std::string id = randomToken(32);
        EXPECT_EQ(api_->submit(a, id, record).status, 202);
        EXPECT_EQ(api_->waitDecided(a, id).value("state", ""), "ranked") << name;
        return a;
    }

    // Order matters: members are destroyed in reverse, so the client closes first, then the server
    // stops, and the database is dropped last, once this server has let go of it.
    TestDatabase db_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<Api> api_;
};

TEST_F(ServerTest, APlayerIsMadeWithoutAPasswordAndOnlyItsSecretOpensIt) {
    Account a = api_->newPlayer();
    ASSERT_EQ(a.player.size(), 32u);
    ASSERT_EQ(a.secret.size(), 64u);
    Account b = api_->newPlayer();
    EXPECT_NE(a.player, b.player);
    EXPECT_EQ(api_->setName(a, "Ann").status, 200);

    const Account wrongSecret{a.player, b.secret};
    const Account unknown{randomToken(32), a.secret};
    // Five ways to fail: wrong secret, unknown player, no header, the dot between the two parts
    // missing, and the right pair under the Basic scheme. All must get the same status and text,
    // so that an answer does not tell whether the player exists.
    for (const httplib::Headers& h :
         {wrongSecret.auth(), unknown.auth(), httplib::Headers{},
          httplib::Headers{{"Authorization", "Bearer " + a.player + a.secret}},
          httplib::Headers{{"Authorization", "Basic " + a.player + "." + a.secret}}}) {
        Answer r = api_->put("/v1/players/me/name", json{{"name", "Eve"}}, h);
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(r.body.value("error", ""), "unknown player or wrong secret");
    }
    EXPECT_EQ(api_->setName(a, "Ann2").body.value("name", ""), "Ann2");
}

TEST_F(ServerTest, NamesAreTrimmedPrintableValidAndWithinTheGamesLimit) {
    struct Case {
        std::string typed;
        int status;
        std::string stored; // or a word of the error
    };
    // The limit is 16 code points, not bytes: sixteen two-byte letters pass with 32 bytes while
    // seventeen plain letters are refused. Trimming comes before the check for emptiness, so a
    // name of blanks alone is refused as empty.
    const std::vector<Case> cases = {
        {"  Ann  ", 200, "Ann"},
        {"\t Zo\xc3\xab \xf0\x9f\x97\xa1\xe3\x80\x80", 200,
         "Zo\xc3\xab \xf0\x9f\x97\xa1"}, // ideographic space trimmed
        {std::string(16, 'x'), 200, std::string(16, 'x')},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9",
         200,
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3"
         "\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}, // 16 code points, 32 bytes
        {std::string(17, 'x'), 400, "longer"},
        {"", 400, "empty"},
        {" \t\n ", 400, "empty"},
        {"An\x01n", 400, "shown"},
        {"Ann\x7f", 400, "shown"},
        {"A\xc2\x85"
         "b",
         400, "shown"}, // C1 control
        {"Ann\xe2\x80\xae"
         "evil",
         400, "shown"}, // right-to-left override
        {"Ann\xff", 400, "UTF-8"},
        {"\xc0\xaf", 400, "UTF-8"},     // overlong
        {"\xed\xa0\x80", 400, "UTF-8"}, // a surrogate
        {"\xe2\x82", 400, "UTF-8"},     // cut short
    };
    Account a = api_->newPlayer();
    for (const Case& c : cases) {
        // nlohmann refuses to write invalid UTF-8, so those bodies are made by hand.
        std::string body = "{\"name\":\"";
        // Read as unsigned char: with a signed char a byte such as 0xC3 would be negative, count
        // as below 0x20 and be escaped, whereas bytes from 0x80 up must reach the server raw,
        // valid UTF-8 or not.
        for (unsigned char ch : c.typed) {
            if (ch < 0x20 || ch == '"' || ch == '\\') {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", ch);
                body += esc;
            } else {
                body.push_back(static_cast<char>(ch));
            }
        }
        body += "\"}";
        httplib::Client raw("127.0.0.1", server_->port());
        auto r = raw.Put("/v1/players/me/name", a.auth(), body, "application/json");
        ASSERT_TRUE(r) << c.typed;
        EXPECT_EQ(r->status, c.status) << c.typed;
        const json j = json::parse(r->body, nullptr, false);
        if (c.status == 200) {
            EXPECT_EQ(j.value("name", ""), c.stored) << c.typed;
        } else {
            EXPECT_NE(j.value("error", "").find(c.stored), std::string::npos) << c.typed << " " << r->body;
        }
    }
}

TEST_F(ServerTest, ATransferCodeMovesThePlayerOnceAndEndsTheOldSecret) {
    Account old = rankedPlayer("Mover", fakeRecord(77));
    Answer code = api_->post("/v1/players/me/transfer", json::object(), old.auth());
    ASSERT_EQ(code.status, 200);
    const std::string text = code.body.value("code", "");
    // Two groups of four around a dash, which the typed form below leaves out by skipping index 4.
    ASSERT_EQ(text.size(), 9u);
    EXPECT_EQ(text[4], '-');
    // A code lasts 15 minutes; asking for more than 14 leaves a minute for the call itself and for
    // clock rounding.
    EXPECT_GT(code.body.value("expires", 0), std::time(nullptr) + 14 * 60);

    EXPECT_EQ(api_->post("/v1/transfer", json{{"code", "ZZZZ-ZZZZ"}}).status, 400);
    EXPECT_EQ(api_->post("/v1/transfer", json{{"code", 12}}).status, 400);
    // Typed by hand: lower case, no dash.
    std::string typed = text.substr(0, 4) + text.substr(5);
    for (char& c : typed)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Answer moved = api_->post("/v1/transfer", json{{"code", typed}});
    ASSERT_EQ(moved.status, 200);
    const Account now{moved.body.value("player", ""), moved.body.value("secret", "")};
    EXPECT_EQ(now.player, old.player);
    EXPECT_NE(now.secret, old.secret);

    EXPECT_EQ(api_->setName(old, "Thief").status, 401);
    Answer mine = api_->board("score", &now);
    ASSERT_EQ(mine.status, 200);
    EXPECT_EQ(mine.body["me"].value("name", ""), "Mover");
    EXPECT_EQ(mine.body["me"].value("value", 0), 77);

    // The code is used up although its time is not over, and the one message covers wrong, expired
    // and used alike.
    Answer again = api_->post("/v1/transfer", json{{"code", text}});
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.body.value("error", ""), "wrong, expired or used transfer code");

    // A code past its 15 minutes (moved back in the store) is refused; a newer one ends an older.
    const std::string late =
        api_->post("/v1/players/me/transfer", json::object(), now.auth()).body.value("code", "");
    // A direct connection to this test's own database lets the code age without a wait of 15
    // minutes. If the update matched no row, the code would still be valid and the next check
    // would fail.
    server::DbConnection store(db_.conninfo());
    store.exec("UPDATE transfer_codes SET expires = now() - interval '1 second' WHERE code = $1", {late});
    EXPECT_EQ(api_->post("/v1/transfer", json{{"code", late}}).status, 400);
    const std::string first =
        api_->post("/v1/players/me/transfer", json::object(), now.auth()).body.value("code", "");
    const std::string second =
        api_->post("/v1/players/me/transfer", json::object(), now.auth()).body.value("code", "");
    // The order matters: trying the second code first would leave it unclear whether the first was
    // ended by being replaced or by the move.
    EXPECT_EQ(api_->post("/v1/transfer", json{{"code", first}}).status, 400);
    EXPECT_EQ(api_->post("/v1/transfer", json{{"code", second}}).status, 200);
}

TEST_F(ServerTest, OnlyARecordThatReproducesIsRankedAndEveryRefusalIsCountedWithItsReason) {
    Account a = api_->newPlayer();
    struct Case {
        std::string record;
        std::string state;
        std::string reason;
    };
    // The tests' verifier compares replayed-score with score, so 9000 claimed against 120 replayed
    // does not reproduce. It looks at the build before the score, and bytes that do not begin with
    // its own word are damaged.
    const std::vector<Case> cases = {
        {fakeRecord(120, 30, 3), "ranked", ""},
        {fakeRecord(9000, 30, 3, "replayed-score=120"), "refused", "did not reproduce: score"},
        {fakeRecord(50, 30, 3, "build=older"), "refused", "unknown build"},
        {"\x01\x02 not a record at all", "refused", "damaged record"},
        {fakeRecord(8000, 30, 3, "replayed-score=10"), "refused", "did not reproduce: score"},
    };
    for (const Case& c : cases) {
        const std::string id = randomToken(32);
        Answer queued = api_->submit(a, id, c.record);
        ASSERT_EQ(queued.status, 202);
        EXPECT_EQ(queued.body.value("state", ""), "queued");
        EXPECT_EQ(queued.body.value("submission", ""), id);
        const json decided = api_->waitDecided(a, id);
        EXPECT_EQ(decided.value("state", ""), c.state) << c.record;
        EXPECT_EQ(decided.value("reason", ""), c.reason) << c.record;
    }
    const json board = api_->board("score", &a).body;
    EXPECT_EQ(board.value("total", 0), 1);
    EXPECT_EQ(board["me"].value("value", 0), 120);

    const json stats = api_->waitQueueEmpty();
    // Five submissions: one ranked and four refused, which the reasons split into 2 + 1 + 1.
    EXPECT_EQ(stats.value("ranked", 0), 1);
    EXPECT_EQ(stats.value("refused", 0), 4);
    EXPECT_EQ(stats["reasons"].value("did not reproduce: score", 0), 2);
    EXPECT_EQ(stats["reasons"].value("unknown build", 0), 1);
    EXPECT_EQ(stats["reasons"].value("damaged record", 0), 1);

    EXPECT_EQ(api_->get("/v1/matches/" + randomToken(32), a.auth()).status, 404);
    Answer noId = api_->submit(a, "not-hex", fakeRecord(1));
    EXPECT_EQ(noId.status, 400);
    EXPECT_EQ(api_->submit(a, randomToken(32), "").status, 400);
}

TEST_F(ServerTest, ARetryCountsOnceAndTheSameRecordFromAnyoneElseIsRefused) {
    Account a = api_->newPlayer();
    Account b = api_->newPlayer();
    const std::string id = randomToken(32);
    const std::string record = fakeRecord(300, 60, 5);
    // The first sending is answered 202; the same identifier with the same record then gives 200
    // and the existing submission, whether it is still queued or already ranked.
    ASSERT_EQ(api_->submit(a, id, record).status, 202);
    for (int i = 0; i < 3; ++i) {
        Answer retry = api_->submit(a, id, record);
        EXPECT_EQ(retry.status, 200);
        EXPECT_EQ(retry.body.value("submission", ""), id);
    }
    EXPECT_EQ(api_->waitDecided(a, id).value("state", ""), "ranked");
    Answer after = api_->submit(a, id, record);
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body.value("state", ""), "ranked");

    // Another player cannot read it, nor answer for it.
    EXPECT_EQ(api_->get("/v1/matches/" + id, b.auth()).status, 404);
    // The 404 above is the answer an unknown identifier gets too, so it does not reveal that this
    // one exists; sending under it conflicts with 409.
    EXPECT_EQ(api_->submit(b, id, record).status, 409);

    // Someone else's record, under a new identifier, by them or another player.
    for (const Account* who : {&a, &b}) {
        // The identifier is new each time, so only the content of the record can give it away as a
        // duplicate, even for the player who sent it first.
        Answer copy = api_->submit(*who, randomToken(32), record);
        EXPECT_EQ(copy.status, 409);
        EXPECT_EQ(copy.body.value("error", ""), "this match was already submitted");
    }
    const json stats = api_->waitQueueEmpty();
    EXPECT_EQ(stats.value("ranked", 0), 1);
    // Copies are answered 409 at submission and never queued, so they do not count as refused.
    EXPECT_EQ(stats.value("refused", 0), 0);
    EXPECT_EQ(api_->board("score").body.value("total", 0), 1);
}

TEST_F(ServerTest, BoardsRankEachPlayersBestWithSharedRanksForTies) {
    // Scores 130, 120, 120, 100, ... : competition ranking gives 1, 2, 2, 4, ...
    const std::vector<long> scores = {130, 120, 120, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10};
    std::vector<Account> players;
    // Player i gets kills i and survival 5.75 + i, so on those boards the order is the reverse of
    // the score board.
    for (std::size_t i = 0; i < scores.size(); ++i)
        players.push_back(rankedPlayer("P" + std::to_string(i), fakeRecord(scores[i], 5.75 + i, i)));
    // A worse match later does not lower a best; a better one raises it.
    const std::string worse = randomToken(32);
    // Player 12 holds 10 and now sends 5; the board must go on showing 10 with 13 players,
    // although there are 14 submissions.
    ASSERT_EQ(api_->submit(players[12], worse, fakeRecord(5, 1, 0)).status, 202);
    api_->waitDecided(players[12], worse);

    const json all = api_->board("score").body;
    EXPECT_EQ(all.value("total", 0), 13);
    EXPECT_TRUE(all["me"].is_null());
    ASSERT_EQ(all["top"].size(), 13u);
    const std::vector<int> ranks = {1, 2, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        EXPECT_EQ(all["top"][i].value("rank", 0), ranks[i]);
        EXPECT_EQ(all["top"][i].value("value", 0), scores[i]);
    }
    EXPECT_EQ(all["top"][0].value("name", ""), "P0");

    // Players 1 and 2 share 120, so both have rank 2 and no one has rank 3.
    const json tied = api_->board("score", &players[2]).body;
    EXPECT_EQ(tied["me"].value("rank", 0), 2);
    const json middle = api_->board("score", &players[6]).body;
    // Player 6 holds 70 with five rows on each side: indexes 1 to 11 of the scores, from 120 down
    // to 20, its own row at index 5.
    ASSERT_EQ(middle["around"].size(), 11u);
    EXPECT_EQ(middle["around"][0].value("value", 0), 120);
    EXPECT_EQ(middle["around"][5].value("name", ""), "P6");
    EXPECT_EQ(middle["around"][10].value("value", 0), 20);
    const json last = api_->board("score", &players[12]).body;
    EXPECT_EQ(last["me"].value("rank", 0), 13);
    EXPECT_EQ(last["me"].value("value", 0), 10);
    // Nothing lies below the last player, so five rows above and its own remain, beginning with
    // score 60.
    ASSERT_EQ(last["around"].size(), 6u);
    EXPECT_EQ(last["around"][0].value("value", 0), 60);

    // Survival in whole seconds, as the game counts it.
    const json survival = api_->board("survival", &players[1]).body;
    EXPECT_TRUE(survival["top"][0]["value"].is_number_integer());
    // Fractions are cut off, not rounded: the best, 5.75 + 12 = 17.75, shows as 17 and player 1's
    // 6.75 as 6.
    EXPECT_EQ(survival["top"][0].value("value", 0), 17);
    EXPECT_EQ(survival["me"].value("value", 0), 6);
    EXPECT_EQ(api_->board("kills").body["top"][0].value("value", 0), 12);

    EXPECT_EQ(api_->board("speed").status, 404);
    EXPECT_EQ(api_->board("score?period=week").status, 400);
    EXPECT_EQ(api_->board("score?period=day&day=2027-13-01").status, 400);
    Account stranger{randomToken(32), randomToken(64)};
    // A board needs no credentials, but wrong ones are refused rather than ignored.
    EXPECT_EQ(api_->board("score", &stranger).status, 401);
}

TEST_F(ServerTest, ADailyArenaRecordGoesToItsDaysBoardsAndTheAllTimeOnes) {
    const std::string yesterday = server::utcDay(1);
    Account daily = rankedPlayer("Daily", fakeRecord(44, 12.5, 2, "day=" + yesterday));
    rankedPlayer("Plain", fakeRecord(55, 20, 3));
    const json day = api_->board("score?period=day&day=" + yesterday, &daily).body;
    EXPECT_EQ(day.value("period", ""), "day");
    EXPECT_EQ(day.value("day", ""), yesterday);
    // Plain's match names no day, so the day's board holds Daily alone, first with 44 although
    // Plain has 55.
    EXPECT_EQ(day.value("total", 0), 1);
    EXPECT_EQ(day["me"].value("rank", 0), 1);
    EXPECT_EQ(api_->board("survival?period=day&day=" + yesterday).body["top"][0].value("value", 0), 12);
    EXPECT_EQ(api_->board("score?period=day&day=" + server::utcDay(2)).body.value("total", -1), 0);
    EXPECT_EQ(api_->board("score?period=day").body.value("day", ""), server::utcDay());
    const json all = api_->board("score", &daily).body;
    EXPECT_TRUE(all["day"].is_null());
    EXPECT_EQ(all.value("total", 0), 2);
    EXPECT_EQ(all["me"].value("rank", 0), 2);

    // Past the days kept in memory, a day's board is refused (its rows stay stored).
    Answer old = api_->board("score?period=day&day=" + server::utcDay(server::DAY_BOARDS_KEPT));
    // Today counts as day 0. With the 8 days of the message, 8 days ago is the first day refused
    // and 7 days ago, checked last, the oldest still served.
    EXPECT_EQ(old.status, 404);
    EXPECT_EQ(old.body.value("error", ""), "day boards are kept for 8 days");
    EXPECT_EQ(api_->board("score?period=day&day=" + server::utcDay(server::DAY_BOARDS_KEPT - 1)).status, 200);
}

TEST_F(ServerTest, AchievementsKeepTheHighestPercentReported) {
    Account a = api_->newPlayer();
    EXPECT_EQ(api_->post("/v1/achievements", json{{"achievement", "first_blood"}, {"percent", 40}}, a.auth())
                  .body.value("percent", 0.0),
              40.0);
    // The answer gives the stored highest, not what was sent: 20 after 40 still returns 40.
    EXPECT_EQ(api_->post("/v1/achievements", json{{"achievement", "first_blood"}, {"percent", 20}}, a.auth())
                  .body.value("percent", 0.0),
              40.0);
    for (const json& bad :
         {json{{"achievement", "x"}, {"percent", 101}}, json{{"achievement", ""}, {"percent", 1}},
          json{{"achievement", "a b"}, {"percent", 1}}, json{{"percent", 1}}})
        EXPECT_EQ(api_->post("/v1/achievements", bad, a.auth()).status, 400) << bad.dump();
    EXPECT_EQ(api_->post("/v1/achievements", json{{"achievement", "x"}, {"percent", 1}}).status, 401);
}

// The server killed with SIGKILL while submissions arrive and replays run, then started
// again: every accepted submission is decided once, and retries of the ones the kill
// cut off (as the game sends them) count once too.
TEST_F(ServerTest, AServerKilledMidLoadLosesNothingAndCountsNothingTwice) {
    constexpr int PLAYERS = 6;
    constexpr int EACH = 5;
    struct Sent {
        Account who;
        std::string id;
        std::string record;
        long score;
    };
    std::vector<Sent> sent;
    std::vector<Account> players;
    for (int p = 0; p < PLAYERS; ++p)
        players.push_back(api_->newPlayer());
    for (int p = 0; p < PLAYERS; ++p)
        for (int i = 0; i < EACH; ++i) {
            // All scores differ: player p sends 10 + 100p up to 14 + 100p, one for each of its
            // five matches.
            const long score = 10 + p * 100 + i;
            sent.push_back({players[p], randomToken(32), fakeRecord(score, 1, 1, "sleep-ms=60"), score});
        }

    std::atomic<int> answered{0};
    std::thread sender([&] {
        Api api(server_->port());
        for (const Sent& s : sent)
            if (api.submit(s.who, s.id, s.record).status != 0) ++answered;
    });
    // Kill once some have been accepted and some are still being replayed.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (answered < 12 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // SIGKILL leaves the server no chance to finish or tidy up, so everything the next one knows
    // must come from the database.
    server_->stop(SIGKILL);
    // Sendings after the kill get no answer, count as status 0 and let the thread finish. It must
    // be joined before server_ is replaced, as it reads the port through it.
    sender.join();
    // If all 30 had been answered, nothing would have been cut off to retry.
    EXPECT_LT(answered.load(), PLAYERS * EACH) << "the kill came after the load";

    server_ = std::make_unique<ServerProcess>(db_.conninfo());
    ASSERT_GT(server_->port(), 0);
    Api api(server_->port());
    // The game sends again whatever has no answer yet; all of them, to be sure.
    for (const Sent& s : sent) {
        // 200 where the submission was stored before the kill, 202 where it is new to the server.
        const int status = api.submit(s.who, s.id, s.record).status;
        EXPECT_TRUE(status == 200 || status == 202) << status;
    }
    const json stats = api.waitQueueEmpty(60s);
    EXPECT_EQ(stats.value("ranked", 0), PLAYERS * EACH);
    EXPECT_EQ(stats.value("refused", 0), 0);
    for (const Sent& s : sent)
        EXPECT_EQ(api.waitDecided(s.who, s.id).value("state", ""), "ranked");
    const json board = api.board("score?period=all").body;
    EXPECT_EQ(board.value("total", 0), PLAYERS);
    // Best scores fall from the last player to the first: the top row is player 5 with 10 + 500 +
    // 4 = 514, the bottom one player 0 with 14.
    for (int p = 0; p < PLAYERS; ++p)
        EXPECT_EQ(board["top"][p].value("value", 0), 10 + (PLAYERS - 1 - p) * 100 + EACH - 1);
}

// A record whose replay brings the server down is refused after three starts; the
// submissions queued behind it are ranked.
TEST_F(ServerTest, ARecordThatCrashesTheReplayIsRefusedAfterThreeStarts) {
    Account a = api_->newPlayer();
    const std::string poison = randomToken(32);
    const std::string honest = randomToken(32);
    // The replay sleeps 300 ms before it crashes, which leaves time to queue the honest record
    // behind it.
    ASSERT_EQ(api_->submit(a, poison, fakeRecord(999, 1, 1, "sleep-ms=300 crash=1")).status, 202);
    ASSERT_EQ(api_->submit(a, honest, fakeRecord(12)).status, 202);
    int crashes = 0;
    // Each turn waits for the server to end by itself and starts another on the same database. The
    // loop ends when one stays up for 4 seconds; the bound of 6 keeps it finite if the record is
    // never given up.
    for (int start = 0; start < 6 && server_->endsWithin(4s); ++start) {
        ++crashes;
        server_ = std::make_unique<ServerProcess>(db_.conninfo(),
                                                  std::vector<std::string>{"--verify-threads", "1"});
        ASSERT_GT(server_->port(), 0);
    }
    // The fixture's server and two restarted ones crash; the third restart finds that the record
    // has used up its starts and stays up.
    EXPECT_EQ(crashes, 3);
    Api api(server_->port());
    const json refused = api.waitDecided(a, poison);
    EXPECT_EQ(refused.value("state", ""), "refused");
    EXPECT_EQ(refused.value("reason", ""), "could not be replayed");
    EXPECT_EQ(api.waitDecided(a, honest).value("state", ""), "ranked");
}

// Copies of the server behind a load balancer share one store: what one ranks, and a name
// one sets, the others answer within a few seconds.
TEST_F(ServerTest, CopiesOfTheServerOnOneStoreAnswerTheSameBoards) {
    ServerProcess second(db_.conninfo());
    ASSERT_GT(second.port(), 0);
    Api other(second.port());
    // One player is made and named through the first copy and the other through the second, so
    // each copy must learn of a player it did not make.
    Account a = rankedPlayer("First", fakeRecord(210, 40, 4));
    Account b = other.newPlayer();
    ASSERT_EQ(other.setName(b, "Second").status, 200);
    const std::string id = randomToken(32);
    ASSERT_EQ(other.submit(b, id, fakeRecord(320, 50, 6)).status, 202);
    EXPECT_EQ(other.waitDecided(b, id).value("state", ""), "ranked");

    for (Api* api : {api_.get(), &other}) {
        json board;
        // Polls for up to 10 seconds because a copy learns of the other's work with a delay. Names
        // are part of the condition, so a row whose name has not arrived yet does not end the
        // wait; on a time-out the checks below show the last board seen.
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline;) {
            board = api->board("score", &a).body;
            if (board.value("total", 0) == 2 && board["top"][0].value("name", "") == "Second" &&
                board["top"][1].value("name", "") == "First")
                break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(board.value("total", 0), 2);
        EXPECT_EQ(board["top"][0].value("name", ""), "Second");
        EXPECT_EQ(board["top"][1].value("name", ""), "First");
        EXPECT_EQ(board["me"].value("rank", 0), 2);
    }
}

// Copies that only answer and copies that only replay, on one store.
TEST_F(ServerTest, ReplaysCanRunInCopiesOfTheirOwn) {
    ServerProcess front(db_.conninfo(), {"--verify-threads", "0"});
    ASSERT_GT(front.port(), 0);
    Api api(front.port());
    // Must come before the submission, or this copy could decide it; api_ has no server behind it
    // from here on.
    server_.reset(); // the fixture's copy replays; this test's must not
    Account a = api.newPlayer();
    ASSERT_EQ(api.setName(a, "Queued").status, 200);
    const std::string id = randomToken(32);
    ASSERT_EQ(api.submit(a, id, fakeRecord(64)).status, 202);
    std::this_thread::sleep_for(1500ms);
    // With no sleep-ms in the record a replay would end at once, so 1.5 seconds in the queue shows
    // that no one is replaying.
    EXPECT_EQ(api.get("/v1/matches/" + id, a.auth()).body.value("state", ""), "queued");

    ServerProcess replayer(db_.conninfo(), {"--verify-only", "--verify-threads", "1"});
    EXPECT_EQ(api.waitDecided(a, id).value("state", ""), "ranked");
    json board;
    // The verdict can be read before the front copy's board shows it, so the board is polled.
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline;) {
        board = api.board("score", &a).body;
        if (board.value("total", 0) == 1) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(board["me"].value("name", ""), "Queued");
    EXPECT_EQ(board["me"].value("value", 0), 64);
}

// Raw sockets: what a hostile client does below HTTP.
int connectLoopback(int port) {
    // Close-on-exec keeps the socket out of programs started later, which would otherwise hold the
    // connection open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed the socket within `limit` (reading and dropping any answer).
bool closedWithin(int fd, std::chrono::milliseconds limit, std::string* answer = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 50 ms so the deadline is looked at often; a time-out or an
        // interrupted wait just goes round again.
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // 0 is an orderly close and a negative result an error such as a reset; both mean the
        // connection is gone.
        if (n <= 0) return true;
        if (answer) answer->append(buf, static_cast<std::size_t>(n));
    }
    return false;
}

// Runs the server with limits small enough to reach within a few seconds.
class ServerLimitsTest : public ServerTest {
protected:
    std::vector<std::string> moreArgs() override {
        // Appended after the harness's own arguments, so 3 players a minute comes later on the
        // command line than its 100000 and must prevail.
        return {"--read-timeout",       "1", "--request-timeout",         "2",
                "--players-per-minute", "3", "--connections-per-address", "6"};
    }
};

TEST_F(ServerLimitsTest, SlowSendersAreCutOffAndCostTheOthersNothing) {
    Account a = api_->newPlayer();
    const std::string head = "POST /v1/matches HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                             a.player + "." + a.secret + "\r\nSubmission-Id: " + randomToken(32) +
                             "\r\nContent-Length: 1000\r\n\r\n";
    // One stops halfway through its headers; one trickles its body a byte at a time.
    const int silent = connectLoopback(server_->port());
    const int trickle = connectLoopback(server_->port());
    ASSERT_GE(silent, 0);
    ASSERT_GE(trickle, 0);
    // MSG_NOSIGNAL turns a write to a closed connection into an error result; without it SIGPIPE
    // would end the test program.
    ASSERT_GT(::send(silent, head.data(), head.size() / 2, MSG_NOSIGNAL), 0);
    ASSERT_GT(::send(trickle, head.data(), head.size(), MSG_NOSIGNAL), 0);
    const auto started = std::chrono::steady_clock::now();
    bool trickleCut = false;
    // Bytes come about 300 ms apart, within the read time-out of 1 second, so it is the 2-second
    // limit on a whole request that has to end this sender. The 6 seconds bound the loop if it is
    // never cut.
    while (!trickleCut && std::chrono::steady_clock::now() - started < 6s) {
        if (::send(trickle, "x", 1, MSG_NOSIGNAL) <= 0) trickleCut = true;
        trickleCut = trickleCut || closedWithin(trickle, 300ms);
        // Meanwhile everyone else is answered at once.
        EXPECT_EQ(api_->board("score").status, 200);
    }
    EXPECT_TRUE(trickleCut) << "a sender of one byte each 300 ms is still connected";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(closedWithin(silent, 3s));
    ::close(silent);
    ::close(trickle);
    EXPECT_EQ(api_->waitQueueEmpty().value("queued", -1), 0);
    EXPECT_EQ(api_->get("/v1/stats").body.value("refused", -1) +
                  api_->get("/v1/stats").body.value("ranked", -1),
              0);
}

TEST_F(ServerLimitsTest, OneAddressCannotHoldEveryConnection) {
    ASSERT_EQ(api_->board("score").status, 200); // the fixture's own keep-alive connection
    std::vector<int> idle;
    int refused = 0;
    for (int i = 0; i < 8; ++i) {
        const int fd = connectLoopback(server_->port());
        ASSERT_GE(fd, 0);
        // A connection over the limit is closed by the server at once, so one that survives 300 ms
        // counts as taken.
        if (closedWithin(fd, 300ms)) {
            ++refused;
            ::close(fd);
        } else {
            idle.push_back(fd);
        }
    }
    // Six are allowed and the fixture holds one, so five of the eight stay and three are closed.
    EXPECT_EQ(idle.size(), 5u);
    EXPECT_EQ(refused, 3);
    for (int fd : idle)
        ::close(fd);
    // Given back as they close.
    std::this_thread::sleep_for(500ms);
    // A new client has to open a new connection; api_ could answer over the one it already holds
    // and prove nothing.
    Api fresh(server_->port());
    EXPECT_EQ(fresh.board("score").status, 200);
}

TEST_F(ServerLimitsTest, AnOversizedBodyIsRefusedWith413BeforeItIsRead) {
    Account a = api_->newPlayer();
    const int fd = connectLoopback(server_->port());
    ASSERT_GE(fd, 0);
    // Announces 2097153 bytes, one over 2 MiB, and sends none of them, so the refusal can rest
    // only on the declared length.
    const std::string head = "POST /v1/matches HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                             a.player + "." + a.secret + "\r\nSubmission-Id: " + randomToken(32) +
                             "\r\nContent-Length: " + std::to_string(2 * 1024 * 1024 + 1) + "\r\n\r\n";
    ASSERT_GT(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), 0);
    std::string answer;
    EXPECT_TRUE(closedWithin(fd, 3s, &answer));
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;

    // A name is small: a large JSON body is refused too.
    Answer big = api_->put("/v1/players/me/name", json{{"name", std::string(10000, 'x')}}, a.auth());
    // 413 and not the 400 of a name that is too long: the size of the body is judged first.
    EXPECT_EQ(big.status, 413);
}

TEST_F(ServerLimitsTest, AFloodFromOnePlayerOrAddressIsRefusedWith429AndOthersGoOn) {
    Account flood = api_->newPlayer();
    Account other = api_->newPlayer();
    int accepted = 0;
    int limited = 0;
    // Every turn has a new identifier and a new record, since a retry would get 200 and a copy
    // 409.
    for (int i = 0; i < 40; ++i) {
        Answer r = api_->submit(flood, randomToken(32), fakeRecord(i));
        if (r.status == 202) ++accepted;
        if (r.status == 429) {
            ++limited;
            EXPECT_NE(r.body.value("error", "").find("too many"), std::string::npos);
        }
    }
    EXPECT_EQ(accepted, 30);
    EXPECT_EQ(limited, 10);
    // Same address, other player: the limit on submissions is counted per player.
    EXPECT_EQ(api_->submit(other, randomToken(32), fakeRecord(5)).status, 202);

    // Ten transfer attempts a minute from one address.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(api_->post("/v1/transfer", json{{"code", "ZZZZ-ZZZZ"}}).status, 400);
    EXPECT_EQ(api_->post("/v1/transfer", json{{"code", "ZZZZ-ZZZZ"}}).status, 429);

    // Three new players a minute from one address (two made above).
    EXPECT_EQ(api_->newPlayer().player.size(), 32u);
    // Posted directly, because newPlayer() returns an empty account on a refusal and drops the
    // status.
    Answer fourth =
        Api::from(httplib::Client("127.0.0.1", server_->port()).Post("/v1/players", "", "text/plain"));
    EXPECT_EQ(fourth.status, 429);
}

// The real server with the game's own replay, fed records the real game made: an honest
// one is ranked at its claimed score; a changed claim, another build's record, damaged
// bytes and someone else's match under a new name are each refused with their reason.
class RealReplayTest : public ServerTest {
protected:
    const char* binary() override { return VL_SERVER_BINARY; }

    // One autopilot match of the headless game on a fresh data folder: its record's bytes.
    static std::string playedRecord(int seed) {
        // Process id and seed in the name keep test programs running side by side, and the matches
        // of one test, out of each other's folders.
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() /
            ("vl-server-record-" + std::to_string(::getpid()) + "-" + std::to_string(seed));
        std::filesystem::remove_all(dir);
        const std::string command = std::string(VL_GAME_BINARY) +
                                    " --headless --autopilot --matches 1 --seed " + std::to_string(seed) +
                                    " --data-dir " + dir.string() + " > /dev/null 2>&1";
        // Stays empty if the game fails or leaves no record, which callers must check.
        std::string bytes;
        if (std::system(command.c_str()) == 0) {
            for (const auto& e : std::filesystem::directory_iterator(dir / "replays")) {
                if (e.path().filename().string().rfind("match-", 0) != 0) continue;
                std::ifstream in(e.path(), std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), {});
            }
        }
        std::filesystem::remove_all(dir);
        return bytes;
    }

    // Decodes, edits and encodes again, so an altered record is still well formed and gets refused
    // for what it says, not as damaged.
    static std::string changed(const std::string& bytes, const std::function<void(MatchRecord&)>& change) {
        MatchRecord r;
        std::string error;
        EXPECT_TRUE(readMatchRecord(bytes, r, error)) << error;
        change(r);
        return encodeMatchRecord(r);
    }

    json decided(const Account& who, const std::string& record) {
        const std::string id = randomToken(32);
        EXPECT_EQ(api_->submit(who, id, record).status, 202);
        return api_->waitDecided(who, id, std::chrono::seconds(60));
    }
};

TEST_F(RealReplayTest, OnlyTheGamesOwnReplayOfARecordRanksItAndEveryForgeryIsRefused) {
    // A match of its own for each case: copies of one match are one submission.
    std::vector<std::string> played;
    // Six seeds give played[0] to played[5], one for the honest record and one for each of the
    // five refusals.
    for (int seed = 5; seed <= 10; ++seed) {
        played.push_back(playedRecord(seed));
        ASSERT_FALSE(played.back().empty()) << "seed " << seed;
    }
    Account ann = api_->newPlayer(), eve = api_->newPlayer();
    ASSERT_EQ(api_->setName(ann, "Ann").status, 200);
    // The returned function holds a reference to the account, so the account must outlive it. A
    // record as played names no player until this sets one.
    auto ownedBy = [](const Account& who) { return [&who](MatchRecord& r) { r.owner = who.player; }; };
    const std::string honest = changed(played[0], ownedBy(ann));
    MatchRecord claimed;
    std::string error;
    ASSERT_TRUE(readMatchRecord(honest, claimed, error)) << error;

    EXPECT_EQ(decided(ann, honest).value("state", ""), "ranked");
    Answer board = api_->board("score?period=all", &ann);
    ASSERT_EQ(board.status, 200);
    EXPECT_EQ(board.body["me"].value("value", -1), claimed.records.score);

    struct Case {
        const char* what;
        std::string record;
        const char* reason; // the start of the refusal's reason
    };
    std::string damaged = changed(played[3], ownedBy(eve));
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
    const Case cases[] = {
        {"a higher score claimed",
         changed(played[1],
                 [&](MatchRecord& r) {
                     // Owned by the sender, so that the raised score is the one thing wrong with
                     // it.
                     r.owner = eve.player;
                     r.records.score += 100;
                 }),
         "did not reproduce"},
        {"another build's record",
         changed(played[2],
                 [&](MatchRecord& r) {
                     r.owner = eve.player;
                     r.build = "vorlance 0 other";
                 }),
         "unknown build"},
        {"damaged bytes", damaged, "damaged record"},
        {"a record of no player", played[4], "the record names no player"},
        {"a match of Ann's Eve has a copy of", changed(played[5], ownedBy(ann)),
         "the record is another player's"},
    };
    for (const Case& c : cases) {
        const json d = decided(eve, c.record);
        EXPECT_EQ(d.value("state", ""), "refused") << c.what;
        EXPECT_EQ(d.value("reason", "").rfind(c.reason, 0), 0u) << c.what << ": " << d.dump();
    }
    // Ann's ranked match again, as it is and made over to Eve under her name: the same match.
    const std::string madeOver = changed(honest, [&](MatchRecord& r) {
        // Owner and stored texts differ from Ann's record, so its bytes do too; the 409 must come
        // from what the match itself was.
        r.owner = eve.player;
        for (StoredValue& v : r.stored)
            if (v.isText) v.text = "Eve";
    });
    for (const std::string* copy : {&honest, &madeOver})
        EXPECT_EQ(api_->submit(eve, randomToken(32), *copy).status, 409);
    EXPECT_TRUE(api_->board("score?period=all", &eve).body["me"].is_null()) << "Eve has nothing ranked";
}

// A build the server is told plays alike (the page's) has its records replayed and ranked.
class AcceptedBuildTest : public RealReplayTest {
protected:
    // Must be the very text the test writes into the record's build.
    std::vector<std::string> moreArgs() override { return {"--accept-build", "vorlance page build"}; }
};

TEST_F(AcceptedBuildTest, ARecordOfAnAcceptedBuildIsReplayedAndRanked) {
    const std::string played = playedRecord(12);
    ASSERT_FALSE(played.empty());
    Account ann = api_->newPlayer();
    const std::string page = changed(played, [&](MatchRecord& r) {
        r.owner = ann.player;
        // Only the build's name changes, and the match is still one this server can replay;
        // without --accept-build it would be refused as an unknown build, as in the test above.
        r.build = "vorlance page build";
    });
    EXPECT_EQ(decided(ann, page).value("state", ""), "ranked");
}

} // namespace
} // namespace vl::test
