#pragma once

// The game service over HTTP (cpp-httplib): players without passwords, names, transfer
// codes, match submissions queued for replay, boards and achievements. Stateless but
// for the ranks it holds in memory, which it rebuilds from the store at start.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/RecordVerifier.h"

namespace vl::server {

struct ServerSettings {
    std::string host = "127.0.0.1";
    int port = 8480; // 0: any free port
    std::string conninfo;
    std::size_t httpThreads = 64; // one per open connection: keep-alive holds a thread
    std::size_t dbConnections = 32;
    std::size_t verifyThreads = 2;         // 0: this copy only answers; others replay
    bool verifyOnly = false;               // no HTTP: this copy only replays what the others queue
    std::size_t submissionsPerMinute = 30; // per player
    std::size_t playersPerMinute = 10;     // new players per address
    std::size_t transfersPerMinute = 10;   // transfer code attempts per address
    int readTimeoutSeconds = 5;            // a sender silent this long is cut off
    int writeTimeoutSeconds = 5;
    int requestSeconds = 10;        // a whole request, headers and body, however slowly it trickles
    int keepAliveSeconds = 10;      // an idle connection is closed after this
    bool trustForwardedFor = false; // behind a reverse proxy: the client is X-Forwarded-For's last address
    // Each connection holds a thread: one address may not hold them all. 0, or behind a
    // proxy (every connection is the proxy's), no cap.
    std::size_t connectionsPerAddress = 16;
};

class GameServer {
public:
    GameServer(ServerSettings settings, std::function<std::unique_ptr<RecordVerifier>()> makeVerifier);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Migrates the store, loads the boards, binds; returns the port (0 when verifyOnly),
    // or -1 with `error`.
    int start(std::string& error);
    // Serves until stop() (from another thread or a signal watcher).
    void serve();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vl::server
