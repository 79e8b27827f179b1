#pragma once

// The built game as a person starts it: a real process with its own
// arguments, read through its standard output and error, stopped by a signal
// when a test says so. Optionally run as an unprivileged user, so that file
// modes mean what they mean for a player (root may write anything).

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace vl::test {

#ifndef VL_GAME_BINARY
#error "VL_GAME_BINARY names the game built by this tree"
#endif

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Account {
    uid_t uid;
    gid_t gid;
};

// The account a root test runs the game as, so that permissions apply to it.
inline std::optional<Account> unprivilegedAccount() {
    if (::geteuid() != 0) return std::nullopt; // already a plain user: run as ourselves
    if (const passwd* pw = ::getpwnam("nobody")) return Account{pw->pw_uid, pw->pw_gid};
    return Account{65534, 65534};
}

struct Finished {
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
    std::string out, err;
};

class GameProcess {
public:
    explicit GameProcess(const std::vector<std::string>& args, std::optional<Account> as = std::nullopt) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<std::string> all{VL_GAME_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0))
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        started_ = Clock::now();
    }
    ~GameProcess() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait(std::chrono::seconds(10));
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& out() const { return outText_; }
    const std::string& err() const { return errText_; }
    Clock::duration age() const { return Clock::now() - started_; }

    // Reads what the game prints until `done` holds for its output so far, the
    // game ends, or the time is up. Returns whether `done` held.
    bool readUntil(const std::function<bool(const std::string&)>& done, Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (!done(outText_)) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || (out_ < 0 && err_ < 0)) return false;
            pump(static_cast<int>(left));
        }
        return true;
    }
    // Reads for this long (or until the game ends).
    void readFor(Clock::duration span) {
        readUntil([](const std::string&) { return false; }, span);
    }

    // Takes in whatever the game has printed, without waiting.
    void drain() { pump(0); }

    void signal(int sig) {
        if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
    }

    // Reads to the end and reaps the game; a game still running after `limit` is killed.
    Finished wait(Clock::duration limit = std::chrono::seconds(120)) {
        Finished f;
        if (pid_ <= 0) return f;
        const auto deadline = Clock::now() + limit;
        while (out_ >= 0 || err_ >= 0) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                ::kill(pid_, SIGKILL);
                killedForTime_ = true;
            }
            pump(left <= 0 ? 1000 : static_cast<int>(left));
        }
        int status = 0;
        if (!reaped_ && ::waitpid(pid_, &status, 0) == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) f.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) f.signal = WTERMSIG(status);
        }
        f.out = outText_;
        f.err = errText_;
        if (killedForTime_) f.err += "\n[killed: still running at the test's time limit]";
        return f;
    }

private:
    void pump(int timeoutMs) {
        pollfd fds[2];
        int n = 0;
        if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
        if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
        if (n == 0 || ::poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) return;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            const bool isOut = fds[i].fd == out_;
            if (got > 0) {
                (isOut ? outText_ : errText_).append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                (isOut ? out_ : err_) = -1;
            }
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
    bool killedForTime_ = false;
    std::string outText_, errText_;
    Clock::time_point started_;
};

// One complete game over, as the game prints it when a match has ended.
struct GameOver {
    long long kills, score, seconds;
};

inline std::vector<GameOver> gameOvers(const std::string& out) {
    static const std::regex line(R"(match \d+ ended: kills (-?\d+), score (-?\d+), survived (-?\d+) s\n)");
    std::vector<GameOver> all;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        all.push_back({std::stoll((*it)[1]), std::stoll((*it)[2]), std::stoll((*it)[3])});
    }
    return all;
}

// The store as SQLite itself reads it, on a connection of the test's own.
struct StoreView {
    bool opened = false;
    std::string integrity; // PRAGMA integrity_check: "ok" when healthy
    std::vector<std::string> tables;
    std::vector<std::pair<std::string, std::string>> rows; // key, value as text
    long long integer(const std::string& key) const {
        for (const auto& [k, v] : rows)
            if (k == key) return std::stoll(v);
        return 0;
    }
    bool has(const std::string& key) const {
        for (const auto& [k, v] : rows)
            if (k == key) return true;
        return false;
    }
};

// `readWrite` opens the file as the game would (recovering a log left by a
// killed game); otherwise nothing is written, not even an index file.
inline StoreView readStore(const std::string& path, bool readWrite = true) {
    StoreView v;
    if (!std::filesystem::exists(path)) return v;
    sqlite3* db = nullptr;
    const std::string uri = "file:" + path + (readWrite ? "" : "?immutable=1");
    const int flags = (readWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(uri.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        v.integrity = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close_v2(db);
        return v;
    }
    v.opened = true;
    auto each = [db](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return false;
        while (sqlite3_step(s) == SQLITE_ROW)
            row(s);
        sqlite3_finalize(s);
        return true;
    };
    auto text = [](sqlite3_stmt* s, int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    if (!each("PRAGMA integrity_check", [&](sqlite3_stmt* s) { v.integrity += text(s, 0); }))
        v.integrity = sqlite3_errmsg(db);
    each("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
         [&](sqlite3_stmt* s) { v.tables.push_back(text(s, 0)); });
    each("SELECT key, value FROM prefs",
         [&](sqlite3_stmt* s) { v.rows.emplace_back(text(s, 0), text(s, 1)); });
    sqlite3_close_v2(db);
    return v;
}

} // namespace vl::test
