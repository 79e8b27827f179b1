/*
 * Turns the command line into server settings, starts the server and keeps it running until a
 * signal or a listener failure ends it. Arguments are parsed and checked first, then the stop
 * signals are blocked, and only then is the server built and started. The main thread serves while
 * a watcher thread waits for a signal and calls stop. Exit codes are 0 for help or a normal end, 1
 * when the server cannot start and 2 for bad arguments or no store.
 */
#include "server/ServerMain.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "server/GameServer.h"
#include "server/ReplayVerifier.h"

namespace vl::server {

namespace {

const char* const USAGE =
    "usage: vorlance-server [options]\n"
    "  --db CONNINFO          PostgreSQL connection (libpq conninfo; default: $VORLANCE_SERVER_DB)\n"
    "  --port N               listen on 127.0.0.1:N (default 8480; 0: any free port)\n"
    "  --host ADDRESS         listen address (default 127.0.0.1; a reverse proxy serves the world)\n"
    "  --assets DIR           the game's assets, for replays (default: the source tree's)\n"
    "  --accept-build ID      also replay records of the build named ID (as its records name it:\n"
    "                         the page's, built from the same source), as many times as needed\n"
    "  --http-threads N       connections served at once (default 64)\n"
    "  --db-connections N     store connections for requests (default 32)\n"
    "  --verify-threads N     replay workers (default 2; 0: this copy only answers)\n"
    "  --verify-only          no HTTP: only replay what the copies that answer have queued\n"
    "  --submissions-per-minute N   per player (default 30)\n"
    "  --players-per-minute N       new players per address (default 10)\n"
    "  --transfers-per-minute N     transfer code attempts per address (default 10)\n"
    "  --read-timeout S / --request-timeout S / --keep-alive S   (defaults 5, 10, 10)\n"
    "  --connections-per-address N  open connections one address may hold (default 16; 0: no cap)\n"
    "  --trust-forwarded-for  take the client's address from X-Forwarded-For (behind a proxy only;\n"
    "                         the connection cap is then the proxy's job)\n"
    "The first line on standard output is \"listening on http://HOST:PORT\" (or \"replaying only\").\n";

// Accepts only a whole decimal number within min and max: "12x", an empty string and an
// overflowing value are all refused. errno is cleared first because strtol sets it on overflow but
// does not reset it on success. out is written only when the result is true.
bool number(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

} // namespace

int serverMain(int argc, char** argv, const VerifierMaker& makeVerifier) {
    ServerSettings s;
    // The environment is read before the arguments, so --db overrides it.
    if (const char* db = std::getenv("VORLANCE_SERVER_DB")) s.conninfo = db;
    std::filesystem::path assets = VL_SERVER_ASSETS_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long v = 0;
        // Consumes the next argument as the value, hence the ++i inside. The minimum of 1 means
        // zero is refused here; options where 0 has a meaning call number directly.
        auto count = [&](std::size_t& field, long max) {
            if (!hasValue || !number(argv[++i], 1, max, v)) return false;
            field = static_cast<std::size_t>(v);
            return true;
        };
        // Same contract as count, for whole seconds from 1 to 3600.
        auto seconds = [&](int& field) {
            if (!hasValue || !number(argv[++i], 1, 3600, v)) return false;
            field = static_cast<int>(v);
            return true;
        };
        bool ok = true;
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--db" && hasValue) {
            // Options that test hasValue in their condition fall through to the last branch when
            // they come last without a value, and are refused there.
            s.conninfo = argv[++i];
        } else if (a == "--port" && hasValue) {
            ok = number(argv[++i], 0, 65535, v);
            // After a failed parse v is still 0, but the ok check below returns before the
            // settings are used.
            s.port = static_cast<int>(v);
        } else if (a == "--host" && hasValue) {
            s.host = argv[++i];
        } else if (a == "--assets" && hasValue) {
            assets = argv[++i];
        } else if (a == "--http-threads") {
            ok = count(s.httpThreads, 4096);
        } else if (a == "--db-connections") {
            ok = count(s.dbConnections, 1000);
        } else if (a == "--verify-threads" && hasValue) {
            ok = number(argv[++i], 0, 256, v);
            s.verifyThreads = static_cast<std::size_t>(v);
        } else if (a == "--verify-only") {
            s.verifyOnly = true;
        } else if (a == "--submissions-per-minute") {
            ok = count(s.submissionsPerMinute, 1000000);
        } else if (a == "--players-per-minute") {
            ok = count(s.playersPerMinute, 1000000);
        } else if (a == "--transfers-per-minute") {
            ok = count(s.transfersPerMinute, 1000000);
        } else if (a == "--read-timeout") {
            ok = seconds(s.readTimeoutSeconds);
        } else if (a == "--request-timeout") {
            ok = seconds(s.requestSeconds);
        } else if (a == "--keep-alive") {
            ok = seconds(s.keepAliveSeconds);
        } else if (a == "--connections-per-address" && hasValue) {
            ok = number(argv[++i], 0, 100000, v);
            s.connectionsPerAddress = static_cast<std::size_t>(v);
        } else if (a == "--accept-build" && hasValue) {
            // Takes effect while parsing, before the server exists, as the setter requires. Each
            // repeat of the option makes another call.
            acceptRecordsOfBuild(argv[++i]);
        } else if (a == "--trust-forwarded-for") {
            s.trustForwardedFor = true;
        } else {
            ok = false;
        }
        if (!ok) {
            // Names the option, not its value: "--port 70000" is reported as "--port".
            std::fprintf(stderr, "vorlance-server: bad argument %s\n%s", a.c_str(), USAGE);
            return 2;
        }
    }
    if (s.conninfo.empty()) {
        std::fprintf(stderr, "vorlance-server: no store: give --db CONNINFO or VORLANCE_SERVER_DB\n");
        return 2;
    }

    // Signals go to one watcher thread, which stops the server cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // The factory owns a copy of the path but only refers to makeVerifier, which outlives the
    // server because the server is a local of this function.
    GameServer server(s, [&makeVerifier, assets] { return makeVerifier(assets); });
    std::string error;
    const int port = server.start(error);
    if (port < 0) {
        std::fprintf(stderr, "vorlance-server: %s\n", error.c_str());
        return 1;
    }
    if (s.verifyOnly) {
        std::printf("replaying only, with %zu workers\n", s.verifyThreads);
    } else {
        // Prints the port that start returned, since s.port is still 0 when any free port was
        // asked for.
        std::printf("listening on http://%s:%d\n", s.host.c_str(), port);
    }
    // Output to a pipe is buffered in full, so without the flush a program waiting for this first
    // line would not see it.
    std::fflush(stdout);

    std::thread watcher([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    server.serve();
    // Woken by a signal, or the listener failed: make the watcher return either way.
    pthread_kill(watcher.native_handle(), SIGTERM);
    // The watcher uses server and stopSignals by reference, so it must end before they are
    // destroyed; destroying an unjoined std::thread would also terminate the process.
    watcher.join();
    return 0;
}

} // namespace vl::server
