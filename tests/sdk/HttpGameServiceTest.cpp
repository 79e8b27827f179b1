// The online game service against a stand-in server on loopback, through the real HTTP
// client and the real store in a scratch data folder: the player made on first use,
// matches that survive a restart and count once, refusals set aside, boards kept for
// when the server is gone, and server answers that are not what they should be.
#include "platform/sdk/HttpGameService.h"
#include "platform/store/SqliteStore.h"
#include "tests/store/TestSupport.h"
#include "tests/support/FakeGameServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

namespace vl {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;
using Period = HttpGameService::Period;
using Board = HttpGameService::Board;

// The NUL after VLREC is deliberate: code that treats the record as a C string would cut these 20
// bytes down to 5, and the byte comparisons below would catch it.
constexpr char RECORD_BYTES[] = "VLREC\0\x01\x02 match bytes";
// The length is given explicitly because building from the pointer alone would stop at the inner
// NUL. The 1 taken off is the terminator the compiler adds to the literal.
const std::string RECORD(RECORD_BYTES, sizeof RECORD_BYTES - 1);

// Runs one service over a real store and HTTP client, with the test standing in for the game loop.
// The service is declared after the client and the store it is built on, so it is destroyed before
// them. The folder outlives both, so a test can close and open again to play a restart on the same
// files.
class Online : public ::testing::Test {
protected:
    test::TempDir dir;
    test::LogCapture log;
    HttpClient http;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<HttpGameService> service;
    std::string name = "Ada";
    // Moved by hand, so a test can jump a day without waiting.
    int64_t wall = 1'800'000'000; // the wall clock, in Unix seconds
    bool inMatch = false;

    // Builds the store, then the service on top of it, from the files in dir. To reopen, call
    // close() first: assigning store here destroys the old one while the old service would still
    // be standing on it.
    void open(const std::string& url) {
        store = std::make_unique<SqliteStore>(dir.file("prefs.db"));
        HttpGameService::Options o;
        o.baseUrl = url;
        o.playerFile = dir.file("online-player.json");
        // The name, the clock and the in-match flag are passed as callbacks reading the fixture's
        // members, so a test changes them in mid-run without reopening.
        o.playerName = [this] { return name; };
        o.wallClock = [this] { return wall; };
        o.holdWhile = [this] { return inMatch; };
        // Retries come 0.05 to 0.2 s apart, so the waits of 0.3 to 0.5 s in the tests are long
        // enough for an unwanted resend to show up.
        o.firstRetrySeconds = 0.05;
        o.maxRetrySeconds = 0.2;
        // Tests refresh the same boards twice in quick succession and need the second request to
        // reach the server as well.
        o.boardsFreshSeconds = 0;
        o.limits.connectTimeoutMs = 1000;
        // Shorter than the server's 1.5 s delay, so a slow answer ends as a timeout on the
        // client's side.
        o.limits.totalTimeoutMs = 600;
        service = std::make_unique<HttpGameService>(http, *store, o);
    }
    // The service goes first, as it was built on the store.
    void close() {
        service.reset();
        store.reset();
    }
    // The game's frame, until `done` holds (bounded: 10 s). A frame that waited on the
    // network would take the server's whole delay.
    bool framesUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            // Timing covers the two polls and the commit, not done() or the sleep, so a test's own
            // checks cannot push a frame over the limit in TearDown.
            const auto t0 = Clock::now();
            http.poll();
            service->poll();
            // The commit comes before done() is asked, so a test that stops on its condition and
            // then closes has already had that frame's commit.
            store->commit();
            slowestMs =
                std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            // Asked after the frame, so at least one frame runs even when the condition holds from
            // the start.
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Time ran out. Callers waiting for something wrap the call in ASSERT_TRUE, so this stops
        // the test there.
        return false;
    }
    // Runs frames for the whole time by waiting on a condition that cannot hold. The false that
    // comes back means nothing here. Used to show that something does not happen.
    void framesFor(double seconds) {
        framesUntil([] { return false; }, seconds);
    }
    // Copies the text of entries at Warning or above, so the tests can count them and look inside.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& e : log.atLeast(LogLevel::Warning))
            out.push_back(e.text);
        return out;
    }
    // Waiting on the network would take the server's whole delay (1.5 s); a loaded machine
    // under the sanitizers stretches an ordinary frame to a few hundred milliseconds.
    void TearDown() override { EXPECT_LT(slowestMs, 1000) << "a frame waited on the network"; }
    // The worst frame of the whole test, kept across close() and open().
    double slowestMs = 0;
};

// One submitted match sets off the whole chain: a player is created, the file is written, the name
// is sent, then the match. A restart afterwards must reuse that player.
TEST_F(Online, FirstUseMakesThePlayerKeepsIt0600AndSignsEveryCallWithIt) {
    test::FakeGameServer server;
    open(server.url());
    // No frame has run yet, so this checks that opening the service sends nothing by itself.
    EXPECT_EQ(server.requests("/v1/"), 0) << "nothing is asked before it is needed";
    bool queued = false;
    service->submitMatch(RECORD, [&](bool ok) { queued = ok; });
    // An empty queue is not enough: the player file may still be being written, and its mode and
    // contents are read below.
    ASSERT_TRUE(framesUntil([&] { return service->queuedMatches() == 0 && !service->savingPlayer(); }));
    EXPECT_TRUE(queued);

    const auto players = server.players();
    ASSERT_EQ(players.size(), 1u);
    const auto& [id, secret] = *players.begin();
    EXPECT_EQ(service->playerId(), id);
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link in the file's place would show its own
    // mode, not its target's.
    ASSERT_EQ(::lstat(dir.file("online-player.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(dir.file("online-player.json"));
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(kept, HasSubstr(secret));

    const auto attempts = server.matchAttempts();
    ASSERT_EQ(attempts.size(), 1u);
    // The token is the player id and the secret joined by a dot.
    EXPECT_EQ(attempts[0].authorization, "Bearer " + id + "." + secret);
    // 32 lower-case hex digits, that is 16 bytes. The same id is what lets a repeated match be
    // recognised, as the lost-answer test shows.
    EXPECT_TRUE(std::regex_match(attempts[0].submissionId, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(attempts[0].bytes, RECORD) << "the record goes as it is, NUL bytes and all";
    EXPECT_EQ(server.names(), std::vector<std::string>{"Ada"}) << "the name before the match";
    EXPECT_EQ(service->queuedMatches(), 0u);
    // Achievement progress goes once, and is done with.
    service->reportProgress("achievement.first_kill", 100, nullptr);
    ASSERT_TRUE(framesUntil([&] { return server.requests("/v1/achievements") == 1; }));
    // Longer than the longest retry pause of 0.2 s, so a second report would have gone out by now.
    framesFor(0.3);
    EXPECT_EQ(server.requests("/v1/achievements"), 1);
    EXPECT_FALSE(store->hasKey(HttpGameService::ACHIEVEMENTS_KEY));
    // Entries of every level are searched, not just warnings: the secret must not reach the log at
    // all.
    for (const auto& e : log.entries())
        EXPECT_THAT(e.text, ::testing::Not(HasSubstr(secret)));

    // The next run is the same player: nothing new is made.
    close();
    open(server.url());
    // The name is sent before a match, so once this second match is counted, a repeated name would
    // already be in the server's list.
    service->submitMatch(RECORD + "2", nullptr);
    ASSERT_TRUE(framesUntil([&] { return server.countedMatches() == 2; }));
    EXPECT_EQ(server.players().size(), 1u);
    EXPECT_EQ(server.names().size(), 1u) << "a name the server has is not sent again";
}

// The match must live in the store between two runs of the service, and leave it once the server
// has taken it.
TEST_F(Online, AMatchQueuedOfflineSurvivesARestartAndCountsOnceWhenTheServerComesBack) {
    // Nothing listens on this port yet, so the first run cannot connect. The server started later
    // takes the same port.
    const int port = test::FakeGameServer::freePort();
    open("http://127.0.0.1:" + std::to_string(port));
    service->submitMatch(RECORD, nullptr);
    framesFor(0.4); // tries, fails, backs off
    EXPECT_TRUE(service->offline());
    EXPECT_EQ(service->queuedMatches(), 1u);
    close(); // the game quits while offline

    test::FakeGameServer server(port);
    ASSERT_EQ(server.port(), port);
    open(server.url());
    // Read before a frame has run, so the count can come only from what the first run left in the
    // store.
    EXPECT_EQ(service->queuedMatches(), 1u);
    ASSERT_TRUE(framesUntil([&] { return service->queuedMatches() == 0; }));
    // Leaves time for a duplicate to be sent before the attempts are counted.
    framesFor(0.3);
    EXPECT_EQ(server.countedMatches(), 1);
    ASSERT_EQ(server.matchAttempts().size(), 1u);
    EXPECT_EQ(server.matchAttempts()[0].bytes, RECORD);
    EXPECT_FALSE(service->offline());
    // Sent is done with: gone from the store, not sent again on the next run.
    close();
    open(server.url());
    EXPECT_EQ(service->queuedMatches(), 0u);
}

// The server counts the first attempt, but its answer comes after the client's 600 ms limit, so
// the client has to send again. Two attempts with one submission id must count as one match.
TEST_F(Online, ARetryAfterALostAnswerCarriesTheSameIdAndCountsOnce) {
    test::FakeGameServer server;
    server.slowMatchAnswers = 1; // counted, but the answer comes after the client gave up
    open(server.url());
    service->submitMatch(RECORD, nullptr);
    ASSERT_TRUE(framesUntil([&] { return service->queuedMatches() == 0; }));
    const auto attempts = server.matchAttempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].submissionId, attempts[1].submissionId);
    EXPECT_EQ(server.countedMatches(), 1);
}

// A match being played is left alone: nothing is asked or taken in until it ends.
TEST_F(Online, NothingIsSentWhileAMatchIsPlayed) {
    test::FakeGameServer server;
    open(server.url());
    service->submitMatch(RECORD, nullptr);
    // Set after the submit but before the first frame: the match is queued, and only its sending
    // is held back.
    inMatch = true;
    framesFor(0.4);
    // Covers the call that creates the player too, not just the match.
    EXPECT_EQ(server.requests("/v1/"), 0);
    inMatch = false;
    ASSERT_TRUE(framesUntil([&] { return service->queuedMatches() == 0; }));
    EXPECT_EQ(server.countedMatches(), 1);
}

// A 400 is final, unlike a failed connection: the record leaves the queue at the first refusal,
// but moves under another key so that it can still be looked at.
TEST_F(Online, ARefusedMatchIsSetAsideCountedAndNotSentAgain) {
    test::FakeGameServer server;
    server.matchStatus = 400;
    open(server.url());
    service->submitMatch(RECORD, nullptr);
    ASSERT_TRUE(framesUntil([&] { return service->queuedMatches() == 0; }));
    // Time for several retries at these settings, so a single attempt means the service gave up on
    // the match.
    framesFor(0.5);
    EXPECT_EQ(server.matchAttempts().size(), 1u);
    EXPECT_EQ(service->refusedMatches(), 1);
    const auto w = warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_THAT(w[0], HasSubstr("damaged record"));
    int kept = 0;
    // rfind with position 0 looks for the prefix at the start of the key and nowhere else.
    for (const std::string& key : store->keys())
        kept += key.rfind(HttpGameService::REFUSED_PREFIX, 0) == 0 ? 1 : 0;
    EXPECT_EQ(kept, 1) << "the record is kept aside, not thrown away";
    close();
    // The server still answers 400, so a refused record wrongly queued again on opening would show
    // as a second attempt.
    open(server.url());
    framesFor(0.3);
    EXPECT_EQ(server.matchAttempts().size(), 1u);
}

// A refused name must not hold up matches: the match is counted while the player is told about the
// name. Changing the name is what makes the service try again.
TEST_F(Online, ARefusedNameGivesOneMessageAndIsNotSentAgain) {
    test::FakeGameServer server;
    server.setRefusedName("Ada");
    open(server.url());
    service->submitMatch(RECORD, nullptr);
    ASSERT_TRUE(framesUntil([&] { return server.countedMatches() == 1; }));
    EXPECT_THAT(service->nameProblem(), HasSubstr("not allowed"));
    framesFor(0.3);
    EXPECT_EQ(server.requests("/v1/players/me/name"), 1);
    name = "Grace";
    service->submitMatch(RECORD + "2", nullptr);
    ASSERT_TRUE(framesUntil([&] { return server.countedMatches() == 2; }));
    // Ada is missing from the list because the server refused it, so Grace is the first name it
    // holds.
    EXPECT_EQ(server.names(), std::vector<std::string>{"Grace"});
    EXPECT_EQ(service->nameProblem(), "");
}

TEST_F(Online, BoardsAreReadAndKeptForWhenTheServerIsGone) {
    // Held by pointer so the server can be taken away in the middle of the test.
    auto server = std::make_unique<test::FakeGameServer>();
    // Gives the same three rows for whichever board and period the path and query ask for. The
    // last argument picks the asking player's row, counted from 0: 1 is Ada, who therefore has
    // rank 2 below.
    server->setBoard([](const httplib::Request& req, httplib::Response& res) {
        res.set_content(test::FakeGameServer::boardAnswer(req.matches[1], req.get_param_value("period"),
                                                          {{"Zed", 900}, {"Ada", 120}, {"Bo", 90}}, 1),
                        "application/json");
    });
    open(server->url());
    // One refresh brings in several boards of the period; both Score and Kills are checked below.
    service->refreshBoards(Period::All);
    ASSERT_TRUE(framesUntil([&] { return !service->fetchingBoards(); }));
    const auto& score = service->board(Board::Score, Period::All);
    ASSERT_TRUE(score.known);
    ASSERT_EQ(score.top.size(), 3u);
    EXPECT_EQ(score.top[0], (HttpGameService::Row{1, "Zed", 900}));
    ASSERT_TRUE(score.me);
    EXPECT_EQ(score.me->name, "Ada");
    EXPECT_TRUE(service->board(Board::Kills, Period::All).known);
    EXPECT_FALSE(service->board(Board::Score, Period::Day).known) << "only the period asked for";
    service->refreshBoards(Period::Day);
    ASSERT_TRUE(framesUntil([&] { return !service->fetchingBoards(); }));
    EXPECT_TRUE(service->board(Board::Score, Period::Day).known);

    server.reset();
    close();
    // Moved before reopening, so the boards are a day old when they are loaded: read at
    // 1,800,000,000, with the clock now at 1,800,086,400.
    wall += 86400; // the next day
    open("http://127.0.0.1:" + std::to_string(test::FakeGameServer::freePort()));
    const auto& kept = service->board(Board::Score, Period::All);
    ASSERT_TRUE(kept.known);
    // Known but not fresh: there are rows to show, and their age can be told from fetchedAtUnix.
    EXPECT_FALSE(kept.fresh);
    EXPECT_EQ(kept.fetchedAtUnix, wall - 86400);
    EXPECT_FALSE(service->board(Board::Score, Period::Day).known) << "yesterday's is not today's";
    EXPECT_EQ(kept.top.size(), 3u);
    EXPECT_EQ(kept.me->rank, 2);
    // This refresh fails, as nothing listens on the port. The kept rows must survive the failure.
    service->refreshBoards(Period::All);
    ASSERT_TRUE(framesUntil([&] { return !service->fetchingBoards(); }));
    EXPECT_TRUE(service->offline());
    EXPECT_EQ(service->board(Board::Score, Period::All).top.size(), 3u);
}

// A player moves to a second device with a short code: the second device plays as that
// player from then on; the first one's secret stops working, and what it still has to
// send waits rather than being lost.
TEST_F(Online, APlayerMovesToAnotherDeviceWithACode) {
    test::FakeGameServer server;
    open(server.url());
    service->submitMatch(RECORD, nullptr);
    ASSERT_TRUE(framesUntil([&] { return server.countedMatches() == 1 && !service->savingPlayer(); }));
    const std::string player = service->playerId();
    // Empty until the callback runs, which tells no answer yet from an answer that says no.
    std::optional<std::pair<bool, std::string>> code;
    service->requestTransferCode([&](bool ok, const std::string& text) { code.emplace(ok, text); });
    ASSERT_TRUE(framesUntil([&] { return code.has_value(); }));
    ASSERT_TRUE(code->first) << code->second;

    // The second device, with a data folder of its own.
    test::TempDir other;
    SqliteStore otherStore(other.file("prefs.db"));
    HttpGameService::Options o;
    o.baseUrl = server.url();
    o.playerFile = other.file("online-player.json");
    o.firstRetrySeconds = 0.05;
    // Shares the HTTP client with the first device but has its own store and player file, so
    // nothing passes between the two except through the server.
    HttpGameService second(http, otherStore, o);
    // The second device's half of a frame. The waits below run it inside their condition through
    // the comma operator, after framesUntil has polled the shared client and the first device.
    auto frame = [&] {
        second.poll();
        otherStore.commit();
    };
    std::optional<std::pair<bool, std::string>> moved;
    // Too short to be a code, so it must fail on the device without a request.
    second.redeemTransferCode("ABC-12", [&](bool ok, const std::string& text) { moved.emplace(ok, text); });
    ASSERT_TRUE(framesUntil([&] { return frame(), moved.has_value(); }));
    EXPECT_FALSE(moved->first);
    EXPECT_EQ(server.requests("/v1/transfer"), 0) << "refused before it is sent";
    // Cleared so that the next wait does not end at once on the old answer.
    moved.reset();
    // Typed in lower case, without its dash.
    std::string typed = code->second;
    std::erase(typed, '-');
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char& c : typed)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    second.redeemTransferCode(typed, [&](bool ok, const std::string& text) { moved.emplace(ok, text); });
    // Waits for the file as well as the answer, since the file is read next.
    ASSERT_TRUE(framesUntil([&] { return frame(), moved.has_value() && !second.savingPlayer(); }));
    ASSERT_TRUE(moved->first) << moved->second;
    EXPECT_EQ(second.playerId(), player);
    std::ifstream in(other.file("online-player.json"));
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    // The secret is looked up now, after the move, so the file must hold the one the server
    // currently accepts for this player.
    EXPECT_THAT(kept, HasSubstr(server.players().at(player)));

    second.submitMatch(RECORD + "from the second device", nullptr);
    ASSERT_TRUE(framesUntil([&] { return frame(), second.queuedMatches() == 0; }));
    EXPECT_EQ(server.countedMatches(), 2);
    EXPECT_EQ(server.players().size(), 1u) << "no new player was made";

    // The first device's secret no longer works: its match waits, it is not dropped.
    service->submitMatch(RECORD + "left behind", nullptr);
    // Enough for several tries with the old secret. None may be counted, and none may cost the
    // match its place in the queue.
    framesFor(0.4);
    EXPECT_EQ(service->queuedMatches(), 1u);
    EXPECT_EQ(server.countedMatches(), 2);

    // A code is used once.
    moved.reset();
    // The code exactly as it was given out, dash included, so the refusal is for its being used
    // and not for how it is typed.
    second.redeemTransferCode(code->second,
                              [&](bool ok, const std::string& text) { moved.emplace(ok, text); });
    ASSERT_TRUE(framesUntil([&] { return frame(), moved.has_value(); }));
    EXPECT_FALSE(moved->first);
    EXPECT_THAT(moved->second, HasSubstr("used"));
}

TEST_F(Online, AnUnreadablePlayerFileIsKeptAsideAndANewPlayerMade) {
    test::FakeGameServer server;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // open() reads it. Both members are wrong: the id is not hex and the secret is a number.
    std::ofstream(dir.file("online-player.json")) << R"({"player": "not hex", "secret": 5})";
    open(server.url());
    EXPECT_FALSE(service->hasPlayer());
    // Checked before a frame runs: the file is read, judged and moved aside while the service is
    // being built.
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_THAT(warnings()[0], HasSubstr("online-player.json.damaged"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("online-player.json.damaged")));
    service->submitMatch(RECORD, nullptr);
    ASSERT_TRUE(framesUntil([&] { return server.countedMatches() == 1 && !service->savingPlayer(); }));
    EXPECT_TRUE(std::filesystem::exists(dir.file("online-player.json")));
}

// One way of answering a board request badly. The label also becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct Hostile {
    const char* what;
    std::function<void(httplib::Response&)> answer;
};

// Found by GoogleTest when it prints the parameter. Without it a failure would show the raw bytes
// of the struct.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.what; }

class HostileServer : public Online, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileServer, AnAnswerThatIsNotABoardIsLoggedOnceAndChangesNothing) {
    test::FakeGameServer server;
    // Atomic because the test sets it while the server's handler reads it on another thread.
    std::atomic<bool> hostile{false};
    server.setBoard([&](const httplib::Request& req, httplib::Response& res) {
        if (hostile) return GetParam().answer(res);
        res.set_content(test::FakeGameServer::boardAnswer(req.matches[1], "all", {{"Zed", 900}}, -1),
                        "application/json");
    });
    open(server.url());
    service->refreshBoards(Period::All);
    // A good answer comes first, so there are rows to lose. The wait also covers the name, whose
    // sending would otherwise run into the part being measured.
    ASSERT_TRUE(framesUntil([&] { return !service->fetchingBoards() && server.names().size() == 1; }));
    const auto before = service->board(Board::Score, Period::All).top;
    const auto version = service->boardsVersion();
    framesFor(0.3); // the name's answer too
    // From here on, the warnings counted come from the hostile answers alone.
    log.clear();

    hostile = true;
    for (int i = 0; i < 2; ++i) { // asked twice: still one line
        service->refreshBoards(Period::All);
        ASSERT_TRUE(framesUntil([&] { return !service->fetchingBoards(); }));
        framesFor(0.1);
    }
    EXPECT_EQ(service->board(Board::Score, Period::All).top, before);
    // An unchanged version tells whoever watches it that there is nothing new to draw.
    EXPECT_EQ(service->boardsVersion(), version);
    EXPECT_EQ(warnings().size(), 1u) << ::testing::PrintToString(warnings());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileServer,
    ::testing::Values(
        Hostile{"BadJson",
                [](httplib::Response& r) {
                    // Cut off inside the array, as a broken connection might leave it.
                    r.set_content("{\"board\": \"score\", \"top\": [", "application/json");
                }},
        Hostile{
            "WrongTypes",
            [](httplib::Response& r) {
                // Valid JSON with the expected member names, so it gets past the parser and must
                // be stopped by the type checks.
                r.set_content(
                    R"({"board":"score","period":"all","total":"many","top":[{"rank":"1","name":7,"value":[]}]})",
                    "application/json");
            }},
        Hostile{"HugeBody",
                [](httplib::Response& r) { r.set_content(std::string(2 << 20, ' '), "application/json"); }},
        Hostile{"Slow",
                [](httplib::Response& r) {
                    // 1.5 s against the client's 600 ms limit, so the client has given up before
                    // the body is set.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                    r.set_content("{}", "application/json");
                }},
        Hostile{"NotJsonAtAll",
                [](httplib::Response& r) { r.set_content("<html>oops</html>", "text/html"); }}),
    [](const auto& info) { return std::string(info.param.what); });

// A 201 status alone does not make a player: the id is a number and the secret looks like a path,
// so neither may be kept or written to disk.
TEST_F(Online, ANewPlayerTheServerGarblesIsNotKept) {
    test::FakeGameServer server;
    server.setCreatePlayer([](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_content(R"({"player": 12, "secret": "../../etc"})", "application/json");
    });
    open(server.url());
    service->submitMatch(RECORD, nullptr);
    framesFor(0.5);
    EXPECT_FALSE(service->hasPlayer());
    EXPECT_FALSE(std::filesystem::exists(dir.file("online-player.json")));
    EXPECT_EQ(service->queuedMatches(), 1u) << "the match waits for a player";
    // The half second leaves room for several tries, yet the log gets one line.
    EXPECT_EQ(warnings().size(), 1u);
}

} // namespace
} // namespace vl
