#pragma once

#include "platform/engine/BackgroundTask.h"
#include "platform/net/HttpClient.h"
#include "platform/sdk/GameService.h"
#include "platform/sdk/PendingResults.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vl {

class KeyValueStore;

// The game's own online service, over HttpClient: an anonymous player made on first
// use, the player's name, match records to replay and rank, achievements, and the
// shared boards.
//
// - The player ({id, secret}) lives in its own file in the data folder (0600, replaced
//   whole, never through a link); the secret goes only into the Authorization header.
// - Everything sent waits in the stored preferences until the server has it, so it
//   survives being offline and a restart. One request at a time, in order, with a
//   back-off after each failure. A match keeps the Submission-Id it was queued with,
//   so a retry after a lost answer never counts twice; a 2xx or 409 ends it, a final
//   4xx refusal sets it aside (counted, logged once).
// - Boards are fetched when asked for, and the last good answer of each is kept in the
//   store, so the rankings still show while offline.
// - Nothing in poll() waits: the network is HttpClient's, the disk the store's commit
//   at the end of the frame (the player file is written on the worker thread).
// - A server answer that is not what the API says (bad JSON, wrong types, too large,
//   too slow) is logged once and changes nothing.
class HttpGameService final : public GameService {
public:
    enum class Board { Score, Survival, Kills };
    enum class Period { All, Day };
    static constexpr int BOARDS = 3;

    struct Row {
        int64_t rank = 0;
        std::string name;
        int64_t value = 0;
        bool operator==(const Row&) const = default;
    };
    struct BoardView {
        bool known = false;        // an answer, from the server or the store
        bool fresh = false;        // fetched by this run
        int64_t fetchedAtUnix = 0; // when that answer came
        std::string day;           // a day board's UTC date, YYYY-MM-DD
        int64_t total = 0;         // players ranked
        std::vector<Row> top;
        std::optional<Row> me;
        std::vector<Row> around;
    };

    struct Options {
        std::string baseUrl;    // http(s)://host[:port], no trailing slash
        std::string playerFile; // where the player's id and secret are kept
        // The player's chosen name, read when it may have changed (never per frame).
        std::function<std::string()> playerName;
        // True while a match is being played: nothing is started or taken in then, so
        // a match frame allocates nothing for the service (answers wait in the client).
        std::function<bool()> holdWhile;
        // A match that ended before the server made the player is queued naming nobody; once
        // the player is known, each queued record is handed to this with the player's id and
        // sent as it returns it (the same record naming them; unchanged if it names anyone).
        std::function<std::string(const std::string& record, const std::string& player)> claimRecord;
        // Seconds on a steady clock, for back-off; default: the system's steady clock.
        std::function<double()> now;
        // Seconds since the Unix epoch, for "last updated"; default: the system clock.
        std::function<int64_t()> wallClock;
        double firstRetrySeconds = 2;
        double maxRetrySeconds = 300;
        double boardsFreshSeconds = 30; // a board asked for again sooner is not fetched
        std::size_t maxQueued = 32;
        std::size_t maxQueuedBytes = 16u << 20;
        std::size_t maxRecordBytes = 2u << 20; // the server's own limit
        std::size_t keptRefused = 4;           // refused records kept aside, newest
        HttpLimits limits{.connectTimeoutMs = 5000,
                          .totalTimeoutMs = 20000,
                          .lowSpeedBytesPerSecond = 64,
                          .lowSpeedSeconds = 8,
                          .maxResponseBytes = 256 * 1024,
                          .maxRedirects = 0};
    };

    // Stored keys: a prefix each, so the whole service's rows are easy to find.
    static constexpr const char* QUEUE_PREFIX = "OnlineQueue.";
    static constexpr const char* REFUSED_PREFIX = "OnlineRefused.";
    static constexpr const char* REFUSED_COUNT = "OnlineRefusedCount";
    static constexpr const char* NAME_KEY = "OnlineName";
    static constexpr const char* ACHIEVEMENTS_KEY = "OnlineAchievements";
    static constexpr const char* BOARD_PREFIX = "OnlineBoard.";

    // Reads the player file and the queue (at start-up, before any frame).
    HttpGameService(HttpClient& http, KeyValueStore& store, Options options);
    ~HttpGameService() override;
    HttpGameService(const HttpGameService&) = delete;
    HttpGameService& operator=(const HttpGameService&) = delete;

    // GameService. An anonymous player needs no sign-in: the service is always signed
    // in, and makes the player on the server when it is first needed.
    bool isAuthenticated() const override { return true; }
    void authenticate(Done done) override;
    // The server ranks only replayed records: a bare score is taken and not sent.
    void reportScore(std::string_view leaderboardId, int64_t value, Done done) override;
    void reportProgress(std::string_view achievementId, double percent, Done done) override;
    // True once the record is queued (it is sent later, whatever the network does).
    void submitMatch(std::string recordBytes, Done done) override;
    void showLeaderboardUI() override { leaderboardRequested_ = true; }
    void showAchievementsUI() override { achievementsRequested_ = true; }
    void poll() override;

    // Fetches the three boards of `period` unless fetched in the last few seconds.
    void refreshBoards(Period period);
    [[nodiscard]] const BoardView& board(Board b, Period p) const;
    // Goes up whenever a board changes.
    [[nodiscard]] std::uint64_t boardsVersion() const { return boardsVersion_; }
    // True while the last request did not reach the server (or it failed on its side).
    [[nodiscard]] bool offline() const { return offline_; }
    [[nodiscard]] bool fetchingBoards() const;
    // One line for the player when the server refused the name; empty otherwise.
    [[nodiscard]] const std::string& nameProblem() const { return nameProblem_; }
    [[nodiscard]] std::size_t queuedMatches() const { return queue_.size(); }
    [[nodiscard]] int refusedMatches() const;
    [[nodiscard]] bool hasPlayer() const { return !playerId_.empty(); }
    [[nodiscard]] const std::string& playerId() const { return playerId_; }
    // The player file is being written on the worker thread.
    [[nodiscard]] bool savingPlayer() const { return playerWrite_.started(); }

    // Moving the player to another device, which needs the server there and then.
    // `done` gets true with the code ("XXXX-XXXX", valid a quarter of an hour), or false
    // with one line for the player.
    using CodeDone = std::function<void(bool ok, const std::string& codeOrReason)>;
    void requestTransferCode(CodeDone done);
    // Becomes the player a code of another device names (with a new secret, kept in the
    // player file in place of this device's player). `done` gets true with the code, or
    // false with one line for the player.
    void redeemTransferCode(std::string_view code, CodeDone done);
    // A code as typed (any case, spaces, with or without its dash), or empty when it
    // cannot be one.
    [[nodiscard]] static std::string transferCode(std::string_view typed);

    bool takeLeaderboardRequest() { return std::exchange(leaderboardRequested_, false); }
    bool takeAchievementsRequest() { return std::exchange(achievementsRequested_, false); }

    [[nodiscard]] static const char* boardName(Board b);

private:
    enum class Job { None, CreatePlayer, Name, Match, Achievement };
    struct Queued {
        std::string id;
        std::string bytes;
    };
    struct BoardFetch {
        Board board;
        Period period;
        std::unique_ptr<HttpRequest> request;
    };

    void loadPlayer();
    void loadQueue();
    void loadBoards();
    void forgetOldDays();
    [[nodiscard]] int64_t wallNow() const;
    void notePlayerName();
    void pumpWrites();
    void startWrite();
    void finishWrite();
    void pumpBoards();
    void finishBoard(BoardFetch& fetch);
    void onPlayerCreated(const HttpRequest& r);
    void onNameAnswer(const HttpRequest& r);
    void onMatchAnswer(const HttpRequest& r);
    void onAchievementAnswer(const HttpRequest& r);
    void finishTransfer();
    void keepPlayer();
    void claimQueued();
    void setAsideFront(const std::string& reason);
    void saveAchievements();
    void failedWrite();
    void succeeded();
    void problem(const std::string& text);
    [[nodiscard]] bool reachedServer(const HttpRequest& r);
    [[nodiscard]] HttpClient::Headers authorised(HttpClient::Headers headers) const;
    [[nodiscard]] std::string url(std::string_view path) const;
    [[nodiscard]] double now() const;
    [[nodiscard]] BoardView& slot(Board b, Period p) { return boards_[index(b, p)]; }
    [[nodiscard]] static std::size_t index(Board b, Period p) {
        return static_cast<std::size_t>(b) * 2 + (p == Period::Day ? 1 : 0);
    }

    HttpClient& http_;
    KeyValueStore& store_;
    Options options_;
    PendingResults pending_;
    std::minstd_rand jitter_;

    std::string playerId_, secret_;
    bool wantPlayer_ = false;
    BackgroundTask<std::string> playerWrite_;

    std::string wantedName_, sentName_, confirmedName_, refusedName_, nameProblem_;

    std::deque<Queued> queue_;
    std::size_t queuedBytes_ = 0;
    std::map<std::string, double, std::less<>> achievements_; // highest percent not yet sent
    std::string sentAchievement_;
    double sentPercent_ = 0;

    Job job_ = Job::None;
    std::unique_ptr<HttpRequest> write_;
    double retryAt_ = 0;
    int failures_ = 0;

    std::unique_ptr<HttpRequest> transfer_;
    CodeDone transferDone_;
    bool redeeming_ = false;
    std::string redeemCode_;

    std::array<BoardView, BOARDS * 2> boards_;
    std::array<double, BOARDS * 2> fetchedAt_{}; // steady seconds; 0: never this run
    std::vector<BoardFetch> fetches_;
    double boardsRetryAt_ = 0;
    std::uint64_t boardsVersion_ = 0;

    bool offline_ = false;
    std::string lastProblem_;
    bool leaderboardRequested_ = false;
    bool achievementsRequested_ = false;
};

} // namespace vl
