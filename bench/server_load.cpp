// Many clients on loopback against a real vorlance-server and PostgreSQL: board reads
// and match submissions, requests per second per core and latency percentiles; with
// --kill-every the server is killed (SIGKILL) and started again at those moments, with
// --store-restart the cluster is restarted once, midway; at the end every submission
// that was answered must be decided exactly once.
//
//   server_load --server BIN --db CONNINFO [--clients N] [--seconds S] [--submit-share P]
//               [--kill-every S] [--store-restart CMD] [--store-pid FILE] [--verify-threads N]
//
// BIN is the server built with the tests' text-record verifier (vorlance-server-test-host),
// so that submissions are ranked; bench/server-load.sh runs it all.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/support/Spawn.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string hex(std::mt19937_64& rng, int digits) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < digits; ++i)
        s.push_back(d[rng() % 16]);
    return s;
}

// CPU seconds of a process, its own and its reaped children's when `children`.
double cpuSeconds(pid_t pid, bool children) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The process name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last ')'. A process that has gone gives an empty text and counts as 0.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> f;
    std::string w;
    while (rest >> w)
        f.push_back(w);
    // After the name: state is field 3; utime 14, stime 15, cutime 16, cstime 17.
    if (f.size() < 15) return 0;
    // With state, field 3, at f[0], field n is f[n - 3], so utime is f[11]. The times are in clock
    // ticks: at 100 a second, 250 ticks are 2.5 s.
    double ticks = std::stod(f[11]) + std::stod(f[12]);
    if (children) ticks += std::stod(f[13]) + std::stod(f[14]);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The store's CPU: the postmaster, every backend it has reaped, and the ones alive.
double storeCpuSeconds(pid_t postmaster) {
    // A parent's child times cover just the children it has waited for, so live backends are
    // missing from them and are added below, found in /proc by their parent's pid. Those are taken
    // without their children, so no backend is counted twice.
    double total = cpuSeconds(postmaster, true);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        if (parent == std::to_string(postmaster)) total += cpuSeconds(std::stoi(name), false);
    }
    return total;
}

// Runs the server as a child process, one incarnation at a time, and adds up the CPU time of them
// all. Call stop before another start, since start overwrites pid_. The port can differ with each
// incarnation.
class Server {
public:
    Server(std::string bin, std::string db, std::vector<std::string> more)
        : bin_(std::move(bin)), db_(std::move(db)), more_(std::move(more)) {}

    // Starts an incarnation; its port, or 0.
    int start() {
        // Port 0 lets the system pick a free port; the server's first line tells which, after its
        // last colon: a line ending in ":41873" gives 41873.
        std::vector<std::string> args{bin_, "--db", db_, "--port", "0"};
        args.insert(args.end(), more_.begin(), more_.end());
        const vl::test::Spawned child = vl::test::spawnWithOutput(std::move(args));
        if (child.pid < 0) return 0;
        pid_ = child.pid;
        const std::string line = vl::test::firstLine(child.out, 30s);
        ::close(child.out);
        const std::size_t colon = line.rfind(':');
        return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
    }
    void stop(int signal) {
        if (pid_ <= 0) return;
        // The CPU time is read first, because the process's /proc entry is gone once waitpid has
        // reaped it. waitpid blocks until the server has ended, so the old one is gone when stop
        // returns. Setting pid_ to -1 makes a second stop do nothing and keeps cpu() from counting
        // the same process twice.
        cpu_ += cpuSeconds(pid_, false);
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    [[nodiscard]] double cpu() const { return cpu_ + (pid_ > 0 ? cpuSeconds(pid_, false) : 0); }

private:
    std::string bin_, db_;
    std::vector<std::string> more_;
    pid_t pid_ = -1;
    double cpu_ = 0;
};

struct Player {
    std::string auth;
};

// Kept whole so that it can be sent again with the same id and the same record. player is an index
// into main's players, where the Authorization value to send with it is found.
struct Submission {
    std::size_t player;
    std::string id;
    std::string record;
};

// One per client thread, written by that thread alone and read by main after the join, so it needs
// no lock.
struct Tally {
    std::vector<double> boardMs, submitMs;
    long failed = 0;                      // no answer or 5xx
    std::map<std::string, long> failures; // by status, or by the client's error
    // Counts board reads only; each of them is in failed as well.
    long limited = 0;                     // 429
    std::vector<Submission> accepted, unanswered;
};

// Takes a copy, so sorting leaves the caller's vector alone. The index is p times the size, cut to
// the last element: 100 values at 0.5 give index 50, and p = 1 gives 99 instead of 100. Empty
// input gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    std::string bin, db, storeRestart, storePid;
    int clients = 32, seconds = 10, verifyThreads = 2;
    double submitShare = 0.2, killEvery = 0;
    // Arguments are read in pairs: an unknown option is skipped along with its value, and a last
    // option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--server")
            bin = v;
        else if (a == "--db")
            db = v;
        else if (a == "--clients")
            clients = std::atoi(v);
        else if (a == "--seconds")
            seconds = std::atoi(v);
        else if (a == "--submit-share")
            submitShare = std::atof(v);
        else if (a == "--kill-every")
            killEvery = std::atof(v);
        else if (a == "--store-restart")
            storeRestart = v;
        else if (a == "--store-pid")
            storePid = v;
        else if (a == "--verify-threads")
            verifyThreads = std::atoi(v);
    }
    if (bin.empty() || db.empty() || clients < 1 || clients > 1000 || seconds < 1 || seconds > 600) {
        std::fprintf(stderr,
                     "usage: server_load --server BIN --db CONNINFO [--clients N<=1000] [--seconds S<=600] "
                     "[--submit-share P] [--kill-every S] [--store-restart CMD] [--store-pid FILE]\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // All clients come from one address and send as fast as they can, so the per-minute limits are
    // raised out of the way. There are 16 more HTTP threads than clients, which leaves some over
    // while each client keeps a connection open.
    Server server(bin, db,
                  {"--http-threads", std::to_string(clients + 16), "--db-connections",
                   std::to_string(clients), "--verify-threads", std::to_string(verifyThreads),
                   "--submissions-per-minute", "1000000", "--players-per-minute", "1000000",
                   "--connections-per-address", "0"});
    // Written by main after each restart and read by the client threads, which connect anew when
    // it differs from theirs.
    std::atomic<int> port{server.start()};
    if (port == 0) {
        std::fprintf(stderr, "server_load: the server did not start\n");
        return 1;
    }
    pid_t postmaster = 0;
    // If the file cannot be read, postmaster stays 0 and the store's CPU is left out of the
    // report.
    if (!storePid.empty()) std::ifstream(storePid) >> postmaster;
    const double storeCpuBefore = postmaster > 0 ? storeCpuSeconds(postmaster) : 0;

    std::vector<Player> players;
    {
        httplib::Client c("127.0.0.1", port);
        for (int i = 0; i < clients; ++i) {
            auto r = c.Post("/v1/players", "", "application/octet-stream");
            if (!r || r->status != 201) {
                std::fprintf(stderr, "server_load: cannot make players\n");
                return 1;
            }
            const json j = json::parse(r->body);
            players.push_back(
                {"Bearer " + j["player"].get<std::string>() + "." + j["secret"].get<std::string>()});
            c.Put("/v1/players/me/name", {{"Authorization", players.back().auth}},
                  json{{"name", "Load " + std::to_string(i)}}.dump(), "application/json");
        }
    }

    // What the store held before: the counts at the end are compared with what this run added.
    json before;
    {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Get("/v1/stats");
        if (!r || r->status != 200) {
            std::fprintf(stderr, "server_load: no counts from the server\n");
            return 1;
        }
        before = json::parse(r->body);
    }

    std::atomic<bool> running{true};
    std::vector<Tally> tallies(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    const auto started = Clock::now();
    // t is captured by value, because the loop changes it while the threads run; the rest is
    // shared by reference and lives past the join.
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            std::mt19937_64 rng(std::random_device{}() + static_cast<std::uint64_t>(t));
            Tally& tally = tallies[static_cast<std::size_t>(t)];
            const Player& me = players[static_cast<std::size_t>(t)];
            const char* boards[] = {"score", "survival", "kills"};
            int myPort = 0;
            std::unique_ptr<httplib::Client> c;
            // Holds at most one: an unanswered submission is retried before another is made, and
            // one still left when running turns false goes to main through tally.unanswered.
            std::vector<Submission> pending;
            while (running) {
                // The client is made anew after a failure has reset it or a restart has changed
                // the port. The read timeout of 10 s keeps a thread from waiting without end on a
                // silent server, which would also hold up the join.
                if (myPort != port || !c) {
                    myPort = port;
                    c = std::make_unique<httplib::Client>("127.0.0.1", myPort);
                    c->set_keep_alive(true);
                    c->set_tcp_nodelay(true);
                    c->set_connection_timeout(2, 0);
                    c->set_read_timeout(10, 0);
                }
                const bool submit =
                    !pending.empty() || std::uniform_real_distribution<double>(0, 1)(rng) < submitShare;
                const auto begin = Clock::now();
                if (submit) {
                    // A submission with no answer is sent again, as the game does, before a new one.
                    Submission s = !pending.empty()
                                       ? pending.back()
                                       : Submission{static_cast<std::size_t>(t), hex(rng, 32),
                                                    "VLFAKE score=" + std::to_string(rng() % 5000) +
                                                        " survival=" + std::to_string(rng() % 300) +
                                                        ".5 kills=" + std::to_string(rng() % 30) +
                                                        " nonce=" + hex(rng, 16)};
                    pending.clear();
                    // The id stays the same when a submission is sent again: the server may have
                    // stored the match and been killed before it answered, and under a new id that
                    // match could count twice.
                    auto r = c->Post("/v1/matches", {{"Authorization", me.auth}, {"Submission-Id", s.id}},
                                     s.record, "application/octet-stream");
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                    if (r && (r->status == 202 || r->status == 200)) {
                        tally.submitMs.push_back(ms);
                        tally.accepted.push_back(std::move(s));
                    } else {
                        ++tally.failed;
                        ++tally.failures[r ? "status " + std::to_string(r->status)
                                           : httplib::to_string(r.error())];
                        // Any answer but 200 or 202 is handled like no answer: the submission is
                        // kept for the next pass and the connection dropped. The short sleep keeps
                        // the thread from spinning while the server is down.
                        pending.push_back(std::move(s));
                        c.reset();
                        std::this_thread::sleep_for(20ms);
                    }
                } else {
                    const std::string path = std::string("/v1/boards/") + boards[rng() % 3] +
                                             (rng() % 2 ? "?period=all" : "?period=day");
                    auto r = c->Get(path, {{"Authorization", me.auth}});
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                    if (r && r->status == 200) {
                        tally.boardMs.push_back(ms);
                    } else {
                        if (r && r->status == 429) ++tally.limited;
                        ++tally.failed;
                        ++tally.failures[r ? "status " + std::to_string(r->status)
                                           : httplib::to_string(r.error())];
                        c.reset();
                        std::this_thread::sleep_for(20ms);
                    }
                }
            }
            tally.unanswered = std::move(pending);
        });

    int kills = 0;
    bool storeRestarted = false;
    auto nextKill = started + std::chrono::duration<double>(killEvery);
    const auto end = started + std::chrono::seconds(seconds);
    // This thread only causes the faults; the clients make the load. Starting the server and
    // restarting the store block the loop, so a run can last longer than asked, which is why
    // elapsed is measured.
    while (Clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        if (killEvery > 0 && Clock::now() >= nextKill) {
            server.stop(SIGKILL);
            ++kills;
            port = server.start();
            // Counted from when the new server is up: with --kill-every 3 and a start that takes 1
            // s, the kills come about 4 s apart.
            nextKill = Clock::now() + std::chrono::duration<double>(killEvery);
        }
        if (!storeRestart.empty() && !storeRestarted &&
            Clock::now() >= started + std::chrono::seconds(seconds) / 2) {
            // Set before the command runs, so a failed restart is not tried again.
            storeRestarted = true;
            if (std::system(storeRestart.c_str()) != 0)
                std::fprintf(stderr, "server_load: the store restart failed\n");
        }
    }
    // The order matters: the threads see the flag, finish the request in hand and are joined, and
    // only then are the tallies read.
    running = false;
    for (std::thread& t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // Read before the resends and the wait for the queue, so that the work done then is not
    // charged to the load.
    const double serverCpu = server.cpu();
    // A restarted store has a new postmaster, so the first reading no longer fits; 0 leaves the
    // store's part out of the report.
    const double storeCpu =
        postmaster > 0 && !storeRestarted ? storeCpuSeconds(postmaster) - storeCpuBefore : 0;

    // What had no answer is sent again, as the game does, until it has one.
    Tally all;
    for (Tally& t : tallies) {
        all.boardMs.insert(all.boardMs.end(), t.boardMs.begin(), t.boardMs.end());
        all.submitMs.insert(all.submitMs.end(), t.submitMs.begin(), t.submitMs.end());
        all.failed += t.failed;
        for (const auto& [kind, n] : t.failures)
            all.failures[kind] += n;
        all.limited += t.limited;
        all.accepted.insert(all.accepted.end(), t.accepted.begin(), t.accepted.end());
        all.unanswered.insert(all.unanswered.end(), t.unanswered.begin(), t.unanswered.end());
    }
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    std::size_t resent = 0;
    for (Submission& s : all.unanswered) {
        // Up to 20 tries, 100 ms apart. A submission that fails them all is reported and not added
        // to resent, so it is not expected in the counts either.
        for (int attempt = 0; attempt < 20; ++attempt) {
            auto r =
                c.Post("/v1/matches", {{"Authorization", players[s.player].auth}, {"Submission-Id", s.id}},
                       s.record, "application/octet-stream");
            if (r && (r->status == 202 || r->status == 200)) {
                ++resent;
                break;
            }
            if (attempt == 19)
                std::fprintf(stderr, "server_load: a submission had no answer: %s\n",
                             r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str());
            std::this_thread::sleep_for(100ms);
        }
    }
    json stats;
    const auto drainDeadline = Clock::now() + 180s;
    while (Clock::now() < drainDeadline) {
        auto r = c.Get("/v1/stats");
        if (r && r->status == 200) {
            stats = json::parse(r->body);
            // A submission can be answered before it is decided, so the counts are compared once
            // the queue is empty. The default of -1 keeps an answer without "queued" from passing
            // for an empty queue.
            if (stats.value("queued", -1) == 0) break;
        }
        std::this_thread::sleep_for(200ms);
    }
    // A submission is in accepted or in unanswered, not in both, so the sum counts it once. With
    // 1000 ranked before and 1450 after, 440 accepted and 10 sent again match.
    const long expected = static_cast<long>(all.accepted.size() + resent);
    const long ranked = stats.value("ranked", 0L) - before.value("ranked", 0L);
    const long refused = stats.value("refused", 0L) - before.value("refused", 0L);
    const long decided = ranked + refused;
    const long requests = static_cast<long>(all.boardMs.size() + all.submitMs.size());

    std::printf("clients %d, %.1f s, server kills %d, store restarted %s\n", clients, elapsed, kills,
                storeRestarted ? "yes" : "no");
    std::printf("answered requests %ld (%.0f per second); failed or cut by a fault %ld (429: %ld)\n",
                requests, static_cast<double>(requests) / elapsed, all.failed, all.limited);
    for (const auto& [kind, n] : all.failures)
        std::printf("  failed: %s: %ld\n", kind.c_str(), n);
    std::printf("board reads   %zu  p50 %.2f ms  p99 %.2f ms\n", all.boardMs.size(),
                percentile(all.boardMs, 0.5), percentile(all.boardMs, 0.99));
    std::printf("submissions   %zu  p50 %.2f ms  p99 %.2f ms\n", all.submitMs.size(),
                percentile(all.submitMs, 0.5), percentile(all.submitMs, 0.99));
    // Requests divided by CPU seconds: 30000 requests on 6 CPU seconds are 5000 per second per
    // core. The floor of 0.001 avoids a division by zero.
    std::printf("server CPU %.1f s: %.0f requests per second per core", serverCpu,
                static_cast<double>(requests) / std::max(serverCpu, 0.001));
    if (storeCpu > 0)
        std::printf("; PostgreSQL CPU %.1f s: %.0f per core of server and store together", storeCpu,
                    static_cast<double>(requests) / (serverCpu + storeCpu));
    std::printf("\n");
    std::printf(
        "accepted %ld (of which sent again after a fault: %zu); decided %ld (ranked %ld, refused %ld), "
        "queued %ld\n",
        expected, resent, decided, ranked, refused, stats.value("queued", -1L));
    server.stop(SIGTERM);
    // Fewer decided than expected means a submission was lost or is still queued; more points to
    // one decided twice. A refusal fails the run too, as the records sent here are meant to be
    // ranked.
    if (decided != expected || refused != 0) {
        std::printf("MISMATCH: every accepted submission must be ranked exactly once\n");
        return 1;
    }
    std::printf("every accepted submission ranked exactly once\n");
    return 0;
}
