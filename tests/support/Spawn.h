#pragma once

// A helper program of the tests and benches (a server on loopback) started with its
// standard output on a pipe, where it says where it listens.

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace vl::test {

struct Spawned {
    pid_t pid = -1; // -1: not started
    int out = -1;   // its standard output, to read
};

// Starts `args` (args[0] the program's path). `env`, when given, is its whole environment;
// everything is made before the fork, so the child only execs.
inline Spawned spawnWithOutput(std::vector<std::string> args, std::vector<std::string>* env = nullptr) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
        for (std::string& e : *env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        if (env)
            ::execve(argv[0], argv.data(), envp.data());
        else
            ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return {};
    }
    return {pid, out[0]};
}

// What `fd` gives up to its first line end (that included), waiting at most `limit`.
inline std::string firstLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char c[256];
        const ssize_t n = ::read(fd, c, sizeof c);
        if (n <= 0) break;
        line.append(c, static_cast<std::size_t>(n));
    }
    return line;
}

} // namespace vl::test
