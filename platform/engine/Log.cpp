/*
 * Filters messages by a process-wide threshold, then hands each to the installed sink, or to
 * standard error without one, and also appends it to the log file while one is open.
 */
#include "platform/engine/Log.h"

#include "platform/engine/PrivateFiles.h"

#include <unistd.h>

#include <cstdio>

namespace vl {
namespace {
LogLevel gThreshold = LogLevel::Info;
Log::Sink gSink;
std::FILE* gFile = nullptr;
} // namespace

const char* Log::levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string_view message) {
    if (level < gThreshold) return;
    if (gSink) {
        gSink(level, message);
    } else {
        // A string_view need not end in a null byte, so the length goes in as the precision.
        std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(message.size()),
                     message.data());
    }
    if (gFile) {
        std::fprintf(gFile, "[%s] %.*s\n", levelName(level), static_cast<int>(message.size()),
                     message.data());
        // Flushed per message, so that lines already logged survive a crash of the process.
        std::fflush(gFile);
    }
}

void Log::setThreshold(LogLevel level) { gThreshold = level; }
LogLevel Log::threshold() { return gThreshold; }

Log::Sink Log::setSink(Sink sink) {
    Sink old = std::move(gSink);
    gSink = std::move(sink);
    return old;
}

bool Log::setFile(const std::string& path) {
    // The old file is closed first, so after a failed open the warning below reaches only the sink
    // or standard error.
    if (gFile) {
        std::fclose(gFile);
        gFile = nullptr;
    }
    if (path.empty()) return true;
    std::string error;
    const int fd = files::openForAppend(path, error);
    if (fd >= 0) {
        gFile = ::fdopen(fd, "a");
        // fdopen takes over the descriptor only when it succeeds.
        if (!gFile) ::close(fd);
    }
    if (!gFile) {
        if (error.empty()) error = "cannot open '" + path + "'";
        Log::warning("No log file: " + error);
        return false;
    }
    return true;
}

} // namespace vl
