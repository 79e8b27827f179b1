#pragma once

// vorlance-server as its tests run it: a database of the test's own in the cluster the
// CTest fixture started, the real program on a free loopback port, real HTTP to it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server/Database.h"
#include "tests/support/Spawn.h"

#ifndef VL_SERVER_TEST_HOST
#error "VL_SERVER_TEST_HOST names the server built with the tests' verifier"
#endif

namespace vl::test {

using nlohmann::json;

inline std::string randomToken(std::size_t hexDigits) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < hexDigits; ++i)
        s.push_back(digits[rng() % 16]);
    return s;
}

// A database made for one test and dropped after it.
class TestDatabase {
public:
    TestDatabase() : name_("t" + std::to_string(::getpid()) + "_" + randomToken(12)) {
        server::DbConnection admin(adminInfo());
        // A name made here of digits and letters; CREATE DATABASE takes no parameters.
        admin.exec(("CREATE DATABASE " + name_).c_str());
    }
    ~TestDatabase() {
        try {
            server::DbConnection admin(adminInfo());
            admin.exec(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
        } catch (const server::DbError&) {
        }
    }
    [[nodiscard]] std::string conninfo() const {
        return std::string("host=") + VL_SERVER_STORE_SOCKET + " user=vorlance dbname=" + name_;
    }

private:
    static std::string adminInfo() {
        return std::string("host=") + VL_SERVER_STORE_SOCKET + " user=vorlance dbname=postgres";
    }
    std::string name_;
};

// The server process; stopped (SIGTERM, then SIGKILL) when the test ends.
class ServerProcess {
public:
    // `binary`: the server built with the tests' verifier, or the real one.
    ServerProcess(const std::string& conninfo, std::vector<std::string> more = {},
                  const char* binary = VL_SERVER_TEST_HOST) {
        std::vector<std::string> args{binary,  "--db", conninfo, "--port", "0", "--players-per-minute",
                                      "100000"};
        args.insert(args.end(), more.begin(), more.end());
        const Spawned child = spawnWithOutput(std::move(args));
        if (child.pid < 0) return;
        pid_ = child.pid;
        out_ = child.out;
        // The first line names the port; a server that cannot start says why on stderr.
        const std::string line = firstLine(out_, std::chrono::seconds(20));
        const std::size_t colon = line.rfind(':');
        if (line.rfind("listening on", 0) == 0 && colon != std::string::npos)
            port_ = std::atoi(line.c_str() + colon + 1);
    }
    ~ServerProcess() { stop(SIGTERM); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    [[nodiscard]] int port() const { return port_; }

    // Whether the server ended by itself within `limit`.
    bool endsWithin(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pid_ <= 0;
    }

    // Signals the server and waits (bounded) for it to end; SIGKILL if it will not.
    void stop(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
};

struct Account {
    std::string player;
    std::string secret;
    [[nodiscard]] httplib::Headers auth() const {
        return {{"Authorization", "Bearer " + player + "." + secret}};
    }
};

struct Answer {
    int status = 0; // 0: no answer (connection refused, cut, timed out)
    json body;
};

// One HTTP client on loopback, keep-alive, bounded time-outs.
class Api {
public:
    explicit Api(int port) : client_("127.0.0.1", port) {
        client_.set_connection_timeout(5, 0);
        client_.set_read_timeout(10, 0);
        client_.set_write_timeout(10, 0);
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);
    }

    static Answer from(const httplib::Result& r) {
        Answer a;
        if (!r) return a;
        a.status = r->status;
        a.body = json::parse(r->body, nullptr, false);
        return a;
    }
    Answer get(const std::string& path, const httplib::Headers& h = {}) { return from(client_.Get(path, h)); }
    Answer post(const std::string& path, const json& body, const httplib::Headers& h = {}) {
        return from(client_.Post(path, h, body.dump(), "application/json"));
    }
    Answer put(const std::string& path, const json& body, const httplib::Headers& h = {}) {
        return from(client_.Put(path, h, body.dump(), "application/json"));
    }

    Account newPlayer() {
        Answer a = from(client_.Post("/v1/players", "", "application/octet-stream"));
        if (a.status != 201) return {};
        return {a.body.value("player", ""), a.body.value("secret", "")};
    }
    Answer setName(const Account& who, const std::string& name) {
        return put("/v1/players/me/name", json{{"name", name}}, who.auth());
    }
    Answer submit(const Account& who, const std::string& submissionId, const std::string& record) {
        httplib::Headers h = who.auth();
        h.emplace("Submission-Id", submissionId);
        return from(client_.Post("/v1/matches", h, record, "application/octet-stream"));
    }
    Answer board(const std::string& path, const Account* who = nullptr) {
        return get("/v1/boards/" + path, who ? who->auth() : httplib::Headers{});
    }
    // Polls a submission until it is decided, for at most `limit`.
    json waitDecided(const Account& who, const std::string& submissionId,
                     std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        json last;
        while (std::chrono::steady_clock::now() < deadline) {
            Answer a = get("/v1/matches/" + submissionId, who.auth());
            last = a.body;
            if (a.status == 200 && a.body.value("state", "") != "queued") return a.body;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return last;
    }
    // Polls the server's counts until nothing is queued.
    json waitQueueEmpty(std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        json last;
        while (std::chrono::steady_clock::now() < deadline) {
            Answer a = get("/v1/stats");
            last = a.body;
            if (a.status == 200 && a.body.value("queued", -1) == 0) return a.body;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return last;
    }

private:
    httplib::Client client_;
};

// A record the tests' verifier reads; every one unique by its nonce.
inline std::string fakeRecord(long score, double survival = 10, long kills = 1,
                              const std::string& more = "") {
    return "VLFAKE score=" + std::to_string(score) + " survival=" + std::to_string(survival) +
           " kills=" + std::to_string(kills) + " nonce=" + randomToken(16) + (more.empty() ? "" : " " + more);
}

} // namespace vl::test
