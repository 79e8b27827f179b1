/*
 * Runs an HTTP server on a background thread and answers from maps held in memory, so a test can
 * drive a client and then check what reached the other side. Creating a player stores the id and
 * secret that later requests present as a bearer token; match posts, names and transfer codes are
 * checked against them. The server's threads and the test share this state under one mutex, and
 * the readers hand back copies. Routes are registered and the port bound before the thread starts,
 * and stopping joins that thread.
 */
#pragma once

// A small stand-in for the online game service on 127.0.0.1, in the test's own
// process: players, names, match submissions (counted once per Submission-Id) and
// boards, as the HTTP API has them, with knobs for the faults a test needs.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vl::test {

// Each object starts with no players, submissions or codes, so a second one on the same port knows
// nothing of what the first one stored. The listening thread and the route handlers hold `this`,
// which is why it can be neither copied nor assigned.
class FakeGameServer {
public:
    struct Match {
        std::string submissionId;
        std::string authorization;
        std::string bytes;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // On a free loopback port, or on `port` (a server coming back where it was).
    explicit FakeGameServer(int port = 0) {
        routes();
        server_.set_keep_alive_timeout(1); // stopping waits for idle connections no longer
        // Binding here rather than on the thread means port() and url() are settled once the
        // constructor returns. When binding fails port_ is not positive and no thread starts.
        port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1")
                          : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
        if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FakeGameServer() { stop(); }
    FakeGameServer(const FakeGameServer&) = delete;
    FakeGameServer& operator=(const FakeGameServer&) = delete;

    void stop() {
        server_.stop();
        // The joinable check lets a test call stop() itself before the destructor calls it again,
        // and covers a server that never started. What was recorded stays readable afterwards.
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // A port nothing listens on (for a while): where a server will come back.
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int port = -1;
        // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads
        // it back. The result is -1 if either call fails.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    // What was asked of it.
    std::vector<Match> matchAttempts() const {
        std::lock_guard lock(m_);
        return attempts_;
    }
    // Counts distinct submission ids that were accepted: one id posted three times gives three
    // attempts but one counted match.
    int countedMatches() const {
        std::lock_guard lock(m_);
        return static_cast<int>(counted_.size());
    }
    std::map<std::string, std::string> players() const {
        std::lock_guard lock(m_);
        return players_;
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(m_);
        return names_;
    }
    // Matches by prefix, so "/v1/players" also counts "/v1/players/me/name". Requests answered
    // with 401 or 400 are included, since paths are noted before any check.
    int requests(const std::string& prefix) const {
        std::lock_guard lock(m_);
        int n = 0;
        for (const std::string& p : paths_)
            n += p.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // Knobs.
    std::atomic<int> slowMatchAnswers{0}; // this many match answers come after the client gave up
    std::atomic<int> matchStatus{202};    // another status refuses every match
    std::string refusedName;              // this name gets a 400
    // Answers GET /v1/boards/...; empty: an empty board.
    void setBoard(Handler h) {
        std::lock_guard lock(m_);
        board_ = std::move(h);
    }
    // Answers POST /v1/players; empty: a new player.
    void setCreatePlayer(Handler h) {
        std::lock_guard lock(m_);
        createPlayer_ = std::move(h);
    }
    void setRefusedName(std::string name) {
        std::lock_guard lock(m_);
        refusedName_ = std::move(name);
    }
    // Must be longer than the client's own timeout for the answer to be lost. A server thread
    // reads it without the lock, so set it before sending the match.
    std::chrono::milliseconds slowFor{1500};

    // A board answer of the API's shape.
    static std::string boardAnswer(const std::string& board, const std::string& period,
                                   const std::vector<std::pair<std::string, long>>& top, int meIndex) {
        // An explicit array, so an empty `top` is sent as [] and not null.
        nlohmann::json rows = nlohmann::json::array();
        for (size_t i = 0; i < top.size(); ++i)
            rows.push_back({{"rank", i + 1}, {"name", top[i].first}, {"value", top[i].second}});
        nlohmann::json j = {{"board", board},
                            {"period", period},
                            {"day", nullptr},
                            {"total", top.size()},
                            {"top", rows},
                            {"me", nullptr},
                            {"around", nlohmann::json::array()}};
        // meIndex counts from 0 and ranks from 1: with two rows, 1 picks the row of rank 2 for
        // both "me" and "around". Negative means the player is not on the board; otherwise it must
        // be below top.size().
        if (meIndex >= 0) {
            j["me"] = rows[static_cast<size_t>(meIndex)];
            j["around"].push_back(rows[static_cast<size_t>(meIndex)]);
        }
        return j.dump();
    }

private:
    // Returns the player id when the header reads "Bearer id.secret" and the secret is the current
    // one, otherwise an empty string. The caller must hold m_, as this reads players_ without
    // locking.
    std::string playerOf(const httplib::Request& req) {
        const std::string auth = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (auth.rfind(prefix, 0) != 0) return {};
        const std::string pair = auth.substr(prefix.size());
        const auto dot = pair.find('.');
        if (dot == std::string::npos) return {};
        auto it = players_.find(pair.substr(0, dot));
        return it != players_.end() && it->second == pair.substr(dot + 1) ? it->first : std::string();
    }

    void routes() {
        server_.Post("/v1/players", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on a copy with the lock released, so it may call the locking
            // methods of this class without deadlocking.
            if (Handler h = handler(req, createPlayer_)) return h(req, res);
            std::lock_guard lock(m_);
            const std::string id = hex(32, players_.size() + 1), secret = hex(64, players_.size() + 7);
            players_[id] = secret;
            res.status = 201;
            res.set_content(nlohmann::json{{"player", id}, {"secret", secret}}.dump(), "application/json");
        });
        server_.Put("/v1/players/me/name", [this](const httplib::Request& req, httplib::Response& res) {
            // Must come before the lock: note() takes the same non-recursive mutex.
            note(req);
            std::lock_guard lock(m_);
            if (playerOf(req).empty()) return unauthorised(res);
            // With exceptions off, a malformed body yields a value that is not an object, so the
            // name stays empty and gets the 400.
            const auto j = nlohmann::json::parse(req.body, nullptr, false);
            const std::string name =
                j.is_object() && j["name"].is_string() ? j["name"].get<std::string>() : "";
            if (name.empty() || name == refusedName_) {
                res.status = 400;
                res.set_content(R"({"error":"the name holds a word that is not allowed"})",
                                "application/json");
                return;
            }
            names_.push_back(name);
            res.set_content(nlohmann::json{{"name", name}}.dump(), "application/json");
        });
        server_.Post("/v1/matches", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            bool slow = false;
            {
                std::lock_guard lock(m_);
                if (playerOf(req).empty()) return unauthorised(res);
                const std::string id = req.get_header_value("Submission-Id");
                // Recorded before the status knob is looked at, so a refused match shows among the
                // attempts yet is not counted, and the same id can still be accepted as new later.
                attempts_.push_back({id, req.get_header_value("Authorization"), req.body});
                if (matchStatus != 202) {
                    res.status = matchStatus;
                    res.set_content(R"({"error":"damaged record"})", "application/json");
                    return;
                }
                // insert reports false for an id already held, so the first accepted post gets 202
                // and a repeat gets 200.
                const bool retry = !counted_.insert(id).second;
                res.status = retry ? 200 : 202;
                res.set_content(nlohmann::json{{"submission", id}, {"state", "queued"}}.dump(),
                                "application/json");
                if (slowMatchAnswers > 0) {
                    --slowMatchAnswers;
                    slow = true;
                }
            }
            // Sleeps outside the lock so other requests and the test's readers carry on meanwhile.
            // The client's retry then finds its id already counted.
            if (slow) std::this_thread::sleep_for(slowFor); // counted, but the answer is lost
        });
        server_.Get(R"(/v1/boards/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (Handler h = handler(req, board_)) return h(req, res);
            res.set_content(boardAnswer(req.matches[1], req.get_param_value("period"), {}, -1),
                            "application/json");
        });
        server_.Post("/v1/players/me/transfer", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard lock(m_);
            const std::string player = playerOf(req);
            if (player.empty()) return unauthorised(res);
            // The first code is K7PQ-4000; another issued while that one is outstanding is
            // K7PQ-4001.
            const std::string code = "K7PQ-" + std::to_string(4000 + codes_.size());
            codes_[code] = player;
            res.set_content(nlohmann::json{{"code", code}, {"expires", 1900000000}}.dump(),
                            "application/json");
        });
        server_.Post("/v1/transfer", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            std::lock_guard lock(m_);
            const auto j = nlohmann::json::parse(req.body, nullptr, false);
            const std::string code =
                j.is_object() && j["code"].is_string() ? j["code"].get<std::string>() : "";
            auto it = codes_.find(code);
            if (it == codes_.end()) {
                res.status = 400;
                res.set_content(R"({"error":"this code is unknown, used or expired"})", "application/json");
                return;
            }
            const std::string player = it->second;
            // A code works once. The player is copied out first because erasing invalidates the
            // iterator.
            codes_.erase(it);
            // For a lone first player with no codes left the seed is 1 + 99 + 0 = 100, against 7
            // at creation, which gives a different secret.
            players_[player] = hex(64, players_.size() + 99 + codes_.size()); // the old secret stops working
            res.set_content(nlohmann::json{{"player", player}, {"secret", players_[player]}}.dump(),
                            "application/json");
        });
        server_.Post("/v1/achievements", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            res.set_content("{}", "application/json");
        });
    }
    // Takes the handler by reference so that the copy is made under the lock, not at the call
    // site, where setBoard or setCreatePlayer could be replacing it.
    Handler handler(const httplib::Request& req, const Handler& h) {
        std::lock_guard lock(m_);
        paths_.push_back(req.path);
        return h;
    }
    void note(const httplib::Request& req) {
        std::lock_guard lock(m_);
        paths_.push_back(req.path);
    }
    static void unauthorised(httplib::Response& res) {
        res.status = 401;
        res.set_content(R"({"error":"unknown player or wrong secret"})", "application/json");
    }
    static std::string hex(size_t length, size_t seed) {
        std::string s;
        // Repeatable digits rather than random ones: seed 1 gives 7, 20, 33, 46 modulo 16, so the
        // string begins "741e". Only the seed modulo 16 matters.
        for (size_t i = 0; i < length; ++i)
            s += "0123456789abcdef"[(seed * 7 + i * 13) % 16];
        return s;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    // Guards the containers, handlers and refused name below; mutable so the const readers can
    // lock it.
    mutable std::mutex m_;
    std::map<std::string, std::string> players_;
    std::vector<std::string> names_;
    std::vector<Match> attempts_;
    std::set<std::string> counted_;
    std::vector<std::string> paths_;
    Handler board_, createPlayer_;
    std::map<std::string, std::string> codes_; // transfer code -> player
    std::string refusedName_;
};

} // namespace vl::test
