/*
 * Runs the HTTP API for players, names, transfer codes, match submissions, boards and
 * achievements. Starting brings the store's schema up to date, loads the boards, binds the port
 * and only then starts the verify workers and the catch-up thread; serving then blocks until
 * stopped. Each connection holds one pool thread, which reads its requests through a stream with a
 * deadline and passes them to the routes. Handlers lease store connections, while board queries
 * are answered from memory. In verify-only mode there is no port and no catch-up thread, just
 * workers.
 */
#include "server/GameServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "server/Boards.h"
#include "server/Database.h"
#include "server/PlayerNames.h"
#include "server/RateLimiter.h"
#include "server/ReplayVerifier.h"
#include "server/Schema.h"
#include "server/Secrets.h"
#include "server/VerifyWorkers.h"

namespace vl::server {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MAX_RECORD_BYTES = 2 * 1024 * 1024;
constexpr std::size_t MAX_JSON_BYTES = 4096;
// Headers on top of the largest body: more than this in one request is not a game's.
constexpr std::size_t MAX_REQUEST_BYTES = MAX_RECORD_BYTES + 64 * 1024;
constexpr int TRANSFER_MINUTES = 15;
constexpr std::size_t MAX_ACHIEVEMENT_ID = 64;

// One text for both cases, so the answer does not tell whether the player exists.
const char* const WRONG_PLAYER = "unknown player or wrong secret";
const char* const WRONG_CODE = "wrong, expired or used transfer code";

// A socket read with two clocks: each read waits at most the read time-out, and the
// whole request at most its budget, so a sender trickling one byte at a time is cut off.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int sock, const ServerSettings& s) : sock_(sock), settings_(s) {}

    // Needed before each request: it renews the time budget and the byte count. Buffered bytes
    // stay, as they may already be the start of this request.
    void beginRequest() {
        deadline_ = Clock::now() + std::chrono::seconds(settings_.requestSeconds);
        requestBytes_ = 0;
    }
    // Whether the next request starts within `wait` (buffered bytes count).
    bool waitForRequest(std::chrono::milliseconds wait) const {
        // Uses its own wait and not the deadline, because between requests the old deadline may
        // have passed.
        return begin_ < end_ || pollFor(POLLIN, static_cast<int>(wait.count()));
    }

    bool is_readable() const override { return begin_ < end_ || pollFor(POLLIN, readWaitMs()); }
    bool is_writable() const override { return pollFor(POLLOUT, settings_.writeTimeoutSeconds * 1000); }

    // Hands out buffered bytes first and calls recv at most once, so it may return fewer bytes
    // than asked for.
    ssize_t read(char* ptr, std::size_t size) override {
        if (begin_ == end_) {
            // Checked before recv, so a request can pass the limit by less than one 4096-byte
            // buffer.
            if (requestBytes_ >= MAX_REQUEST_BYTES) return -1;
            const int wait = readWaitMs();
            // The wait must be tested here: pollFor turns a negative wait into 0 and would still
            // report waiting data, so a steady sender could outlast the deadline.
            if (wait <= 0 || !pollFor(POLLIN, wait)) return -1;
            const ssize_t n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            // Zero means the peer closed its side; it ends the request just as an error does.
            if (n <= 0) return -1;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            requestBytes_ += static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(size, end_ - begin_);
        std::copy(buffer_ + begin_, buffer_ + begin_ + n, ptr);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        if (!is_writable()) return -1;
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    // The smaller of the budget left and the read time-out: with 3 s left and a time-out of 10 s
    // it gives 3000. It goes negative once the deadline has passed.
    int readWaitMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        return static_cast<int>(std::min<long long>(left, settings_.readTimeoutSeconds * 1000LL));
    }
    bool pollFor(short events, int ms) const {
        if (ms < 0) ms = 0;
        pollfd p{sock_, events, 0};
        int r = 0;
        // A signal that interrupts poll is not a failure, so the wait is started again.
        do {
            r = ::poll(&p, 1, ms);
        } while (r < 0 && errno == EINTR);
        // A hang-up counts as ready, so that the following recv runs and reports the end of the
        // stream.
        return r > 0 && (p.revents & (events | POLLHUP)) != 0;
    }
    void address(bool local, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        auto* sa = reinterpret_cast<sockaddr*>(&a);
        // On failure `ip` and `port` keep what the caller put in them.
        if ((local ? ::getsockname(sock_, sa, &len) : ::getpeername(sock_, sa, &len)) != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&a);
            ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            port = ntohs(in->sin_port);
        } else if (a.ss_family == AF_INET6) {
            auto* in = reinterpret_cast<sockaddr_in6*>(&a);
            ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
            port = ntohs(in->sin6_port);
        }
        ip = text;
    }

    int sock_;
    const ServerSettings& settings_;
    // Already due at construction, so reads fail until beginRequest has been called.
    Clock::time_point deadline_ = Clock::now();
    std::size_t requestBytes_ = 0;
    char buffer_[4096];
    // Unread bytes are buffer_[begin_, end_); equal indexes mean the buffer is empty.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Set on the connection's thread when its answer must end the connection: after a
// malformed or oversized request, what is left on the wire is not a request.
thread_local bool tCloseAfterAnswer = false;

// cpp-httplib's server with its connection loop replaced by one on DeadlineStream.
class HttpServer : public httplib::Server {
public:
    explicit HttpServer(const ServerSettings& s) : settings_(s) {}

private:
    // Takes one of the address's connections, or says there is none left.
    bool takeConnection(const std::string& address) {
        // Zero turns the limit off. Behind a proxy it is off too, since every peer address would
        // be the proxy's. giveBackConnection tests the same condition, which keeps the counts
        // balanced.
        if (settings_.connectionsPerAddress == 0 || settings_.trustForwardedFor) return true;
        std::lock_guard lock(connectionsMutex_);
        // A new address starts at 0. The limit is at least 1 here, so a refused address already
        // has a count above 0 and no empty entries are left behind.
        std::size_t& open = connections_[address];
        if (open >= settings_.connectionsPerAddress) return false;
        ++open;
        return true;
    }
    void giveBackConnection(const std::string& address) {
        if (settings_.connectionsPerAddress == 0 || settings_.trustForwardedFor) return;
        std::lock_guard lock(connectionsMutex_);
        auto it = connections_.find(address);
        // Erasing at zero keeps the map to addresses that have a connection open.
        if (it != connections_.end() && --it->second == 0) connections_.erase(it);
    }

    // Owns the socket: both paths close it, the refused one without any HTTP answer. The address
    // is read once at the start, so the count is given back under the key it was taken from.
    bool process_and_close_socket(socket_t sock) override {
        std::string address;
        int peerPort = 0;
        DeadlineStream(sock, settings_).get_remote_ip_and_port(address, peerPort);
        if (!takeConnection(address)) {
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return true;
        }
        serveConnection(sock);
        giveBackConnection(address);
        return true;
    }

    void serveConnection(socket_t sock) {
        // Headers and body go out in separate writes: without this, Nagle holds the second for an ACK.
        const int on = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        DeadlineStream stream(sock, settings_);
        const auto idle = std::chrono::milliseconds(settings_.keepAliveSeconds * 1000);
        // Each turn serves one request. The loop ends at the request limit, on stop, after the
        // idle time, or when the request or its answer closes the connection.
        for (std::size_t served = 0; served < keep_alive_max_count_ && is_running(); ++served) {
            // Waits in slices so that stop() is heard while connections idle.
            bool ready = false;
            // With a keep-alive of 5 s this makes up to 25 waits of 200 ms, so a stop is noticed
            // within about one slice.
            for (auto waited = std::chrono::milliseconds(0); !ready && waited < idle && is_running();
                 waited += std::chrono::milliseconds(200))
                ready = stream.waitForRequest(std::chrono::milliseconds(200));
            if (!ready) break;
            // The budget starts once the request's first bytes are there, so idle time is not
            // charged to it.
            stream.beginRequest();
            bool closed = false;
            // Tells process_request that this is the connection's final request.
            const bool last = served + 1 == keep_alive_max_count_;
            // Pool threads go on to other requests and connections, so a flag left by an earlier
            // one must be cleared. The error handler sets it during process_request.
            tCloseAfterAnswer = false;
            if (!process_request(stream, last, closed, [](httplib::Request&) {}) || closed ||
                tCloseAfterAnswer)
                break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }

    const ServerSettings& settings_;
    std::mutex connectionsMutex_;
    std::unordered_map<std::string, std::size_t> connections_;
};

// dump throws on a string that is not valid UTF-8, so text from outside has to be checked before
// it reaches a reply.
void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& reason) {
    reply(res, status, json{{"error", reason}});
}

// The digits are checked before stoi, which therefore cannot throw. The fixed width matters to
// callers too, because days are compared as text.
bool isCalendarDay(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    const int month = std::stoi(s.substr(5, 2));
    const int day = std::stoi(s.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// While the store is down every request fails alike: one line a second says so.
void logStoreError(const char* what) {
    static std::atomic<long long> lastSecond{0};
    static std::atomic<long> unlogged{0};
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
    long long last = lastSecond.load();
    // When several threads see a new second, the exchange lets one of them print and the rest are
    // counted. Of 50 failures within one second, one prints and the other 49 are added to the line
    // of a later second.
    if (now == last || !lastSecond.compare_exchange_strong(last, now)) {
        ++unlogged;
        return;
    }
    std::fprintf(stderr, "vorlance-server: %s (and %ld more store failures since the last line)\n", what,
                 unlogged.exchange(0));
}

// `id` is the store's key and stays inside the server; `publicId` is what clients send.
struct Player {
    std::int64_t id = 0;
    std::string publicId;
    std::string name;
};

} // namespace

// Member order matters: `http` keeps a reference to `settings`, and the pool and limiters are
// built from it, so `settings` must come first. `boards` precedes `workers` because the workers
// are given a reference to it.
struct GameServer::Impl {
    ServerSettings settings;
    std::function<std::unique_ptr<RecordVerifier>()> makeVerifier;
    HttpServer http;
    DbPool pool;
    Boards boards;
    // Counted per player; the other limiters count per client address.
    RateLimiter submissions;
    RateLimiter newPlayers;
    RateLimiter transfers;
    RateLimiter stats{600};
    // Null until start has loaded the boards and, when serving, bound the port.
    std::unique_ptr<VerifyWorkers> workers;
    // Other copies of the server rank too: their changes are read in once a second.
    std::string boardsSince;
    std::thread catchUp;
    // Guards `stopping` only. `boardsSince` needs no lock: start writes it before the thread
    // exists, and from then on only that thread uses it.
    std::mutex catchUpMutex;
    std::condition_variable catchUpStop;
    bool stopping = false;

    // Keeps a connection of its own, so these passes never take one from the pool the requests
    // share.
    void catchUpLoop() {
        std::unique_ptr<DbConnection> db;
        std::unique_lock lock(catchUpMutex);
        // Gives false when a second passes without a stop, which runs a pass, and true as soon as
        // `stopping` is set.
        while (!catchUpStop.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) {
            // Released during the store's work, so that setting `stopping` does not have to wait
            // for a query.
            lock.unlock();
            try {
                if (!db || !db->healthy()) db = std::make_unique<DbConnection>(settings.conninfo);
                boards.catchUp(*db, boardsSince);
            } catch (const DbError& e) {
                std::fprintf(stderr, "vorlance-server: boards: %s\n", e.what());
                // The next pass reconnects. `boardsSince` moves only when a pass succeeds, so
                // changes made during an outage are still read afterwards.
                db.reset();
            }
            lock.lock();
        }
    }

    // The initialisers after the first read the member `settings`, since `s` has been moved from
    // by then.
    Impl(ServerSettings s, std::function<std::unique_ptr<RecordVerifier>()> mv)
        : settings(std::move(s)), makeVerifier(std::move(mv)), http(settings),
          pool(settings.conninfo, settings.dbConnections), submissions(settings.submissionsPerMinute),
          newPlayers(settings.playersPerMinute), transfers(settings.transfersPerMinute) {}

    std::string clientAddress(const httplib::Request& req) const {
        if (settings.trustForwardedFor && req.has_header("X-Forwarded-For")) {
            const std::string chain = req.get_header_value("X-Forwarded-For");
            // Proxies append to this header, so the last entry comes from the nearest one, while
            // earlier entries may be the client's own text: "a, b" gives "b".
            const std::size_t comma = chain.rfind(',');
            std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
            // An entry of nothing but spaces becomes empty, and the socket's address is used
            // instead.
            last.erase(0, last.find_first_not_of(' '));
            if (!last.empty()) return last;
        }
        return req.remote_addr;
    }

    // The player the Authorization header names, when its secret is right.
    std::optional<Player> authenticate(const httplib::Request& req) {
        const std::string header = req.get_header_value("Authorization");
        constexpr std::string_view BEARER = "Bearer ";
        // The header is "Bearer ", 32 hex digits, a dot and 64 hex digits: 7 + 32 + 1 + 64 = 104
        // characters. Checking the length first keeps the substr calls and the index below in
        // range.
        if (header.size() != BEARER.size() + 32 + 1 + 64 || header.compare(0, BEARER.size(), BEARER) != 0)
            return std::nullopt;
        const std::string publicId = header.substr(BEARER.size(), 32);
        const std::string secret = header.substr(BEARER.size() + 33);
        if (header[BEARER.size() + 32] != '.' || !isLowerHex(publicId, 32) || !isLowerHex(secret, 64))
            return std::nullopt;
        // This lease ends when the method returns, before the handler takes its own, so a request
        // does not hold two connections at once.
        auto db = pool.acquire();
        DbResult r = db->exec("SELECT id, secret_hash, name FROM players WHERE public_id = $1", {publicId});
        // The store has only the secret's SHA-256, so the hash of what was sent is compared.
        if (r.rows() != 1 || !sameBytes(r.bytes(0, 1), sha256(secret))) return std::nullopt;
        return Player{r.number(0, 0), publicId, r.text(0, 2)};
    }

    // `notUtf8` is the route's own reason for bytes that are not UTF-8 (a typed name).
    static std::optional<json> jsonBody(const httplib::Request& req, httplib::Response& res,
                                        const char* notUtf8 = "the body is not valid UTF-8") {
        if (req.body.size() > MAX_JSON_BYTES) {
            refuse(res, 413, "the body is too large");
            return std::nullopt;
        }
        if (!isValidUtf8(req.body)) {
            refuse(res, 400, notUtf8);
            return std::nullopt;
        }
        // With exceptions off, a syntax error gives a discarded value, which is answered with 400
        // and not with the exception handler's 500.
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            refuse(res, 400, "the body is not a JSON object");
            return std::nullopt;
        }
        return body;
    }

    void createPlayer(const httplib::Request& req, httplib::Response& res) {
        // No player exists yet, so the address is all there is to count by.
        if (!newPlayers.allow(clientAddress(req)))
            return refuse(res, 429, "too many new players from this address; try again in a minute");
        // authenticate accepts exactly 32 and 64 hex digits, so these lengths and its checks must
        // change together.
        const std::string publicId = randomHex(16);
        const std::string secret = randomHex(32);
        auto db = pool.acquire();
        db->exec("INSERT INTO players (public_id, secret_hash) VALUES ($1, $2)",
                 {publicId, DbParam::bytes(sha256(secret))});
        // The secret is sent only here; the store keeps its hash and could not give it out again.
        reply(res, 201, json{{"player", publicId}, {"secret", secret}});
    }

    void setName(const httplib::Request& req, httplib::Response& res) {
        auto player = authenticate(req);
        if (!player) return refuse(res, 401, WRONG_PLAYER);
        auto body = jsonBody(req, res, "the name is not valid UTF-8");
        if (!body) return;
        auto name = body->find("name");
        if (name == body->end() || !name->is_string()) return refuse(res, 400, "the name is missing");
        NameCheck check = checkPlayerName(name->get<std::string>());
        if (!check.error.empty()) return refuse(res, 400, check.error);
        auto db = pool.acquire();
        // Other copies of the server find renamed players by name_updated, so it has to change
        // along with the name.
        db->exec("UPDATE players SET name = $2, name_updated = clock_timestamp() WHERE id = $1::bigint",
                 {player->id, check.name});
        // Follows the store's update: if that throws, memory keeps the old name.
        boards.setName(player->id, check.name);
        reply(res, 200, json{{"name", check.name}});
    }

    void makeTransferCode(const httplib::Request& req, httplib::Response& res) {
        auto player = authenticate(req);
        if (!player) return refuse(res, 401, WRONG_PLAYER);
        auto db = pool.acquire();
        // Covers ending the old code and adding the new one, so a failure in between leaves the
        // old code valid.
        DbTransaction t(*db);
        // One live code per player: a new one ends the last.
        db->exec("UPDATE transfer_codes SET used = true WHERE player = $1::bigint AND NOT used",
                 {player->id});
        db->exec(
            "DELETE FROM transfer_codes WHERE player = $1::bigint AND expires < now() - interval '1 day'",
            {player->id});
        // A code already in the table inserts nothing and raises no error, so the transaction
        // stays usable and another code can be tried.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string code = randomTransferCode();
            DbResult r =
                db->exec("INSERT INTO transfer_codes (code, player, expires) "
                         "VALUES ($1, $2::bigint, now() + make_interval(mins => $3::integer)) "
                         "ON CONFLICT (code) DO NOTHING RETURNING extract(epoch FROM expires)::bigint",
                         {code, player->id, std::int64_t{TRANSFER_MINUTES}});
            if (r.rows() == 1) {
                t.commit();
                return reply(res, 200, json{{"code", code}, {"expires", r.number(0, 0)}});
            }
        }
        // Returning without a commit rolls back, which leaves the player's previous code as it
        // was.
        refuse(res, 503, "no transfer code is free; try again");
    }

    void redeemTransferCode(const httplib::Request& req, httplib::Response& res) {
        // Comes before any parsing, so malformed attempts use up the allowance as well.
        if (!transfers.allow(clientAddress(req)))
            return refuse(res, 429, "too many transfer attempts from this address; try again in a minute");
        auto body = jsonBody(req, res);
        if (!body) return;
        auto typed = body->find("code");
        if (typed == body->end() || !typed->is_string()) return refuse(res, 400, WRONG_CODE);
        const std::string code = normaliseTransferCode(typed->get<std::string>());
        if (code.empty()) return refuse(res, 400, WRONG_CODE);
        const std::string secret = randomHex(32);
        auto db = pool.acquire();
        DbTransaction t(*db);
        // Checks and claims the code in one statement. If two requests send the same code, the
        // second waits for the first to commit, then finds it used and gets no row.
        DbResult used = db->exec("UPDATE transfer_codes SET used = true "
                                 "WHERE code = $1 AND NOT used AND expires > now() RETURNING player",
                                 {code});
        if (used.rows() != 1) return refuse(res, 400, WRONG_CODE);
        // Replacing the hash ends the old secret: a device still using it is no longer
        // authenticated.
        DbResult p = db->exec("UPDATE players SET secret_hash = $2 WHERE id = $1::bigint RETURNING public_id",
                              {used.number(0, 0), DbParam::bytes(sha256(secret))});
        // Committed before the reply, so a client never receives a secret that was not stored. If
        // the commit throws, the code stays unused.
        t.commit();
        reply(res, 200, json{{"player", p.text(0, 0)}, {"secret", secret}});
    }

    // Expects the columns in the order submission id, state, reason; a NULL reason is left out of
    // the answer.
    static json submissionState(const DbResult& r) {
        json j{{"submission", r.text(0, 0)}, {"state", r.text(0, 1)}};
        if (!r.isNull(0, 2)) j["reason"] = r.text(0, 2);
        return j;
    }

    void submitMatch(const httplib::Request& req, httplib::Response& res) {
        auto player = authenticate(req);
        if (!player) return refuse(res, 401, WRONG_PLAYER);
        std::string submissionId = req.get_header_value("Submission-Id");
        // A retry in other letter case must match the same row, and the route that asks for a
        // submission's state takes lower case only.
        std::transform(submissionId.begin(), submissionId.end(), submissionId.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!isLowerHex(submissionId, 32))
            return refuse(res, 400, "the Submission-Id header is not 32 hex digits");
        if (req.body.size() > MAX_RECORD_BYTES) return refuse(res, 413, "the record is larger than 2 MiB");
        if (req.body.empty()) return refuse(res, 400, "the record is empty");
        // Comes after the checks on the header and body, so a malformed request does not use up
        // the player's allowance. A retry of an earlier submission does count.
        if (!submissions.allow(player->publicId))
            return refuse(res, 429, "too many submissions from this player; try again in a minute");
        auto db = pool.acquire();
        const char* const FIND = "SELECT submission_id, state, reason FROM submissions "
                                 "WHERE player = $1::bigint AND submission_id = $2";
        // Naming no conflict target makes a clash with any unique rule of the table return no row
        // in place of an error; the lookup below then tells the cases apart.
        DbResult inserted = db->exec(
            "INSERT INTO submissions (player, submission_id, record_sha256, record) "
            "VALUES ($1::bigint, $2, $3, $4) ON CONFLICT DO NOTHING RETURNING submission_id, state, reason",
            {player->id, submissionId, DbParam::bytes(matchKey(req.body)), DbParam::bytes(req.body)});
        if (inserted.rows() == 1) {
            // The insert ran outside a transaction and is committed by now, so a woken worker can
            // see the row.
            workers->wake();
            return reply(res, 202, submissionState(inserted));
        }
        DbResult earlier = db->exec(FIND, {player->id, submissionId});
        // The same player and id means a retry, answered with 200 and the current state. With no
        // such row, the clash was over something other than this id, hence the 409.
        if (earlier.rows() == 1) return reply(res, 200, submissionState(earlier));
        refuse(res, 409, "this match was already submitted");
    }

    void matchState(const httplib::Request& req, httplib::Response& res) {
        auto player = authenticate(req);
        if (!player) return refuse(res, 401, WRONG_PLAYER);
        auto db = pool.acquire();
        // Bound to the player, so someone else's submission id gets the same 404 as an unknown
        // one.
        DbResult r = db->exec("SELECT submission_id, state, reason FROM submissions "
                              "WHERE player = $1::bigint AND submission_id = $2",
                              {player->id, req.matches[1].str()});
        if (r.rows() != 1) return refuse(res, 404, "no such submission");
        reply(res, 200, submissionState(r));
    }

    void board(const httplib::Request& req, httplib::Response& res) {
        const std::string boardName = req.matches[1].str();
        const std::optional<BoardKind> kind = boardNamed(boardName);
        if (!kind) return refuse(res, 404, "no such board");
        const std::string period = req.has_param("period") ? req.get_param_value("period") : "all";
        if (period != "all" && period != "day") return refuse(res, 400, "period is all or day");
        std::string day;
        if (period == "day") {
            day = req.has_param("day") ? req.get_param_value("day") : utcDay();
            if (!isCalendarDay(day)) return refuse(res, 400, "day is a date, YYYY-MM-DD");
            // Fixed-width days compare correctly as text. The cut-off is the one Boards uses when
            // it drops old days: today and the seven days before it.
            if (day < utcDay(DAY_BOARDS_KEPT - 1))
                return refuse(res, 404,
                              "day boards are kept for " + std::to_string(DAY_BOARDS_KEPT) + " days");
        }
        std::optional<std::int64_t> me;
        // The header is optional, but a wrong one is refused and not treated as an anonymous
        // request.
        if (req.has_header("Authorization")) {
            auto player = authenticate(req);
            if (!player) return refuse(res, 401, WRONG_PLAYER);
            me = player->id;
        }
        const Boards::View v = boards.view(*kind, period == "all" ? std::string(ALL_TIME) : day, me);
        auto row = [](const Boards::NamedRow& r) {
            return json{{"rank", r.rank}, {"name", r.name}, {"value", r.value}};
        };
        json top = json::array();
        for (const auto& r : v.top)
            top.push_back(row(r));
        json around = json::array();
        for (const auto& r : v.around)
            around.push_back(row(r));
        reply(res, 200,
              json{{"board", boardName},
                   {"period", period},
                   {"day", period == "day" ? json(day) : json(nullptr)},
                   {"total", v.total},
                   {"top", top},
                   {"me", v.me ? row(*v.me) : json(nullptr)},
                   {"around", around}});
    }

    void achievement(const httplib::Request& req, httplib::Response& res) {
        auto player = authenticate(req);
        if (!player) return refuse(res, 401, WRONG_PLAYER);
        auto body = jsonBody(req, res);
        if (!body) return;
        auto id = body->find("achievement");
        auto percent = body->find("percent");
        if (id == body->end() || !id->is_string() || percent == body->end() || !percent->is_number())
            return refuse(res, 400, "achievement (text) and percent (0 to 100) are needed");
        const std::string name = id->get<std::string>();
        const double p = percent->get<double>();
        const bool goodId = !name.empty() && name.size() <= MAX_ACHIEVEMENT_ID &&
                            std::all_of(name.begin(), name.end(), [](unsigned char c) {
                                // The parameter is an unsigned char because isalnum is undefined
                                // for negative values, which bytes above 127 can be as plain char.
                                return std::isalnum(c) || c == '_' || c == '-' || c == '.';
                            });
        if (!goodId) return refuse(res, 400, "the achievement id is not one of the game's");
        // Written as a negated range so that a NaN would be refused as well.
        if (!(p >= 0 && p <= 100)) return refuse(res, 400, "percent is from 0 to 100");
        auto db = pool.acquire();
        // Progress never goes down: with 60 stored, sending 40 keeps 60, and the answer carries
        // the stored 60.
        DbResult r =
            db->exec("INSERT INTO achievements (player, achievement, percent) "
                     "VALUES ($1::bigint, $2, $3::double precision) "
                     "ON CONFLICT (player, achievement) DO UPDATE "
                     "SET percent = greatest(achievements.percent, EXCLUDED.percent), updated = now() "
                     "RETURNING percent",
                     {player->id, name, std::to_string(p)});
        reply(res, 200, json{{"achievement", name}, {"percent", std::stod(r.text(0, 0))}});
    }

    // For operators and tests: how many submissions are in each state, refusals by reason.
    void statistics(const httplib::Request& req, httplib::Response& res) {
        if (!stats.allow(clientAddress(req)))
            return refuse(res, 429, "too many requests; try again in a minute");
        auto db = pool.acquire();
        DbResult r = db->exec("SELECT state, coalesce(reason, ''), count(*) FROM submissions GROUP BY 1, 2");
        // Zeros make states without rows appear too. A state stored under any other name would
        // read as null below, and get would throw.
        json out{{"queued", 0}, {"ranked", 0}, {"refused", 0}, {"reasons", json::object()}};
        for (int i = 0; i < r.rows(); ++i) {
            const std::string state = r.text(i, 0);
            // Added up because refusals arrive as one row per reason: 3 for one and 2 for another
            // give 5 refused.
            out[state] = out[state].get<std::int64_t>() + r.number(i, 2);
            if (state == "refused") out["reasons"][r.text(i, 1)] = r.number(i, 2);
        }
        out["boardEntries"] = boards.entries();
        out["decidedHere"] = workers->decided();
        reply(res, 200, out);
    }

    // Called by start before listening begins. Handlers may throw: the exception handler below
    // turns that into an answer.
    void routes() {
        using httplib::Request;
        using httplib::Response;
        http.Post("/v1/players", [this](const Request& q, Response& s) { createPlayer(q, s); });
        http.Put("/v1/players/me/name", [this](const Request& q, Response& s) { setName(q, s); });
        http.Post("/v1/players/me/transfer",
                  [this](const Request& q, Response& s) { makeTransferCode(q, s); });
        http.Post("/v1/transfer", [this](const Request& q, Response& s) { redeemTransferCode(q, s); });
        http.Post("/v1/matches", [this](const Request& q, Response& s) { submitMatch(q, s); });
        // The pattern's group is what matchState reads as matches[1], so that handler can rely on
        // 32 lower-case hex digits.
        http.Get("/v1/matches/([0-9a-f]{32})", [this](const Request& q, Response& s) { matchState(q, s); });
        http.Get("/v1/boards/([a-z]+)", [this](const Request& q, Response& s) { board(q, s); });
        http.Post("/v1/achievements", [this](const Request& q, Response& s) { achievement(q, s); });
        http.Get("/v1/stats", [this](const Request& q, Response& s) { statistics(q, s); });

        // cpp-httplib reads a POST without a length until the connection ends: the two calls
        // that carry no body are answered before it tries, the others need a length.
        http.set_pre_routing_handler([this](const Request& q, Response& s) {
            // True for the methods that can carry a body; other methods, and requests with either
            // length header, go on to normal routing.
            const bool bodyless = q.method == "POST" || q.method == "PUT" || q.method == "PATCH";
            if (!bodyless || q.has_header("Content-Length") || q.has_header("Transfer-Encoding"))
                return httplib::Server::HandlerResponse::Unhandled;
            if (q.method == "POST" && q.path == "/v1/players") {
                // Called directly because Handled skips the routes, so the handler runs just once.
                createPlayer(q, s);
            } else if (q.method == "POST" && q.path == "/v1/players/me/transfer") {
                makeTransferCode(q, s);
            } else {
                refuse(s, 411, "a body needs a Content-Length");
            }
            return httplib::Server::HandlerResponse::Handled;
        });
        http.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
            // Rethrowing lets the catch clauses sort by type. DbError is a std::exception too, so
            // its clause must come first to give 503 and not 500.
            try {
                std::rethrow_exception(ep);
            } catch (const DbError& e) {
                logStoreError(e.what());
                refuse(res, 503, "the store is unavailable; try again");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "vorlance-server: %s\n", e.what());
                refuse(res, 500, "the server failed on this request");
            }
        });
        // Answers cpp-httplib makes itself (no route, too large, malformed) get a JSON reason too.
        http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
            // A body means a handler has already given its reason, which is left as it is.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            if (res.status == 400 || res.status == 408 || res.status == 413 || res.status == 414 ||
                res.status == 431) {
                // The flag ends the loop in serveConnection; the header tells the client that the
                // connection will close.
                tCloseAfterAnswer = true;
                res.set_header("Connection", "close");
            }
            switch (res.status) {
            case 404:
                refuse(res, 404, "no such route");
                break;
            case 413:
                refuse(res, 413, "the body is too large");
                break;
            case 414:
                refuse(res, 414, "the address is too long");
                break;
            case 400:
                refuse(res, 400, "malformed request");
                break;
            default:
                refuse(res, res.status, "the request was refused");
                break;
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
        // The library enforces this for every route; jsonBody applies its smaller limit after the
        // body has been read.
        http.set_payload_max_length(MAX_RECORD_BYTES);
        http.set_read_timeout(settings.readTimeoutSeconds, 0);
        http.set_write_timeout(settings.writeTimeoutSeconds, 0);
        http.set_keep_alive_timeout(settings.keepAliveSeconds);
        http.set_keep_alive_max_count(1000);
        const std::size_t threads = settings.httpThreads;
        // The library takes ownership of the pool. A connection keeps its thread while it idles
        // between requests, so `threads` also limits how many are served at once.
        http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    }
};

GameServer::GameServer(ServerSettings settings, std::function<std::unique_ptr<RecordVerifier>()> makeVerifier)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(makeVerifier))) {}

// The order matters: listening stops first, then the catch-up thread is joined, then the workers
// go, all while the boards and settings they use still exist.
GameServer::~GameServer() {
    stop();
    {
        std::lock_guard lock(impl_->catchUpMutex);
        // Set under the mutex, so the change cannot fall between a waiter's check and its sleep
        // and leave the notification unheard.
        impl_->stopping = true;
    }
    impl_->catchUpStop.notify_all();
    // Not joinable in verify-only mode or after a failed start, when no thread was created.
    if (impl_->catchUp.joinable()) impl_->catchUp.join();
    impl_->workers.reset();
}

// Returns the bound port, 0 in verify-only mode, or -1 with `error` filled in.
int GameServer::start(std::string& error) {
    try {
        DbConnection db(impl_->settings.conninfo);
        migrate(db);
        // Loaded before the port is bound, so no request is answered from boards that are still
        // empty.
        impl_->boardsSince = impl_->boards.load(db);
    } catch (const DbError& e) {
        error = e.what();
        return -1;
    }
    if (impl_->settings.verifyOnly) {
        impl_->workers = std::make_unique<VerifyWorkers>(impl_->settings.conninfo, impl_->boards,
                                                         impl_->makeVerifier, impl_->settings.verifyThreads);
        return 0;
    }
    impl_->routes();
    int port = impl_->settings.port;
    if (port == 0) {
        // Port 0 lets the system choose a free one, which is then returned to the caller.
        port = impl_->http.bind_to_any_port(impl_->settings.host);
    } else if (!impl_->http.bind_to_port(impl_->settings.host, port)) {
        port = -1;
    }
    if (port < 0) {
        error = "cannot listen on " + impl_->settings.host + ":" + std::to_string(impl_->settings.port);
        return -1;
    }
    // Created only after the port is bound, so a failed bind returns without having started any
    // workers.
    impl_->workers = std::make_unique<VerifyWorkers>(impl_->settings.conninfo, impl_->boards,
                                                     impl_->makeVerifier, impl_->settings.verifyThreads);
    impl_->catchUp = std::thread([this] { impl_->catchUpLoop(); });
    return port;
}

// Blocks the calling thread, and needs a start that succeeded.
void GameServer::serve() {
    if (!impl_->settings.verifyOnly) {
        impl_->http.listen_after_bind();
        return;
    }
    std::unique_lock lock(impl_->catchUpMutex);
    // The predicate makes this return at once when stop was called first, and ignores spurious
    // wake-ups.
    impl_->catchUpStop.wait(lock, [&] { return impl_->stopping; });
}

// Makes serve return in either mode. When serving HTTP, the catch-up thread runs on until the
// destructor sets `stopping`.
void GameServer::stop() {
    impl_->http.stop();
    if (impl_->settings.verifyOnly) {
        std::lock_guard lock(impl_->catchUpMutex);
        impl_->stopping = true;
        impl_->catchUpStop.notify_all();
    }
}

} // namespace vl::server
