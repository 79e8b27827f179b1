#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vl {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// One process-wide log. Messages below the threshold are dropped before any
// formatting work; the sink defaults to standard error and can be redirected
// (a file in the data directory, or a capture in tests). Every message passes
// through safeText() first, so whatever it quotes from outside stays one line.
class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void write(LogLevel level, std::string_view message);
    static void debug(std::string_view message) { write(LogLevel::Debug, message); }
    static void info(std::string_view message) { write(LogLevel::Info, message); }
    static void warning(std::string_view message) { write(LogLevel::Warning, message); }
    static void error(std::string_view message) { write(LogLevel::Error, message); }

    static void setThreshold(LogLevel level);
    static LogLevel threshold();
    // Replaces the sink; an empty sink restores standard error. Returns the old one.
    static Sink setSink(Sink sink);
    // Also appends every message to this file (empty path: stop), made 0600 and never
    // reached through a link; false, said in one warning, when it cannot be opened.
    static bool setFile(const std::string& path);

    static const char* levelName(LogLevel level);

    // `message` as one line any reader shows as it is: controls, line separators and
    // bidirectional marks written \uXXXX as JSON would, bytes outside UTF-8 as U+FFFD.
    // Returns `message` itself when nothing needs changing, else `scratch`.
    static std::string_view safeText(std::string_view message, std::string& scratch);
};

} // namespace vl
