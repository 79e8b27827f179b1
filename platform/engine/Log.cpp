/*
 * Drops messages below the threshold, rewrites the rest as one plain line, and passes that line to
 * the sink, or to standard error when no sink is set. An open log file gets the same line as well,
 * whichever of the two was used. Threshold, sink and file are process-wide globals that the
 * setters change and write() reads on each call. Opening the file can itself log a warning, so
 * setFile() calls back into write().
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

namespace {

// Length of the valid UTF-8 sequence at s[i] (1 to 4) and its code point, or 0.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    std::size_t n;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        // Lead bytes C0 and C1 are left out because they could only start overlong forms. Example:
        // E2 82 AC starts with cp = 2, then becomes 0x82, then 0x20AC.
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // is rejected without reading past it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Rejects longer encodings of small values (E0 80 80), values past the Unicode range, and
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Code points that end a line, or reorder what follows, for some reader.
bool escaped(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F ||
           cp == 0x061C;
}

} // namespace

std::string_view Log::safeText(std::string_view message, std::string& scratch) {
    std::size_t clean = 0; // printable ASCII needs nothing
    while (clean < message.size() && message[clean] >= 0x20 && message[clean] < 0x7F)
        ++clean;
    if (clean == message.size()) return message;
    scratch.assign(message.substr(0, clean));
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (std::size_t i = clean; i < message.size();) {
        char32_t cp = 0;
        const std::size_t n = decode(message, i, cp);
        if (n == 0) {
            // Moving on by one byte lets decoding pick up again at the next valid character: E2 82
            // 41 gives two U+FFFD, then "A".
            scratch += "\xEF\xBF\xBD"; // U+FFFD for the one byte
            ++i;
            continue;
        }
        if (escaped(cp)) {
            scratch += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                scratch += HEX[(cp >> shift) & 0xF];
        } else {
            scratch.append(message.substr(i, n));
        }
        i += n;
    }
    return scratch;
}

void Log::write(LogLevel level, std::string_view message) {
    if (level < gThreshold) return;
    // Must outlive both outputs below, since message may point into it after the next line.
    std::string scratch;
    message = safeText(message, scratch);
    if (gSink) {
        gSink(level, message);
    } else {
        std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(message.size()),
                     message.data());
    }
    if (gFile) {
        std::fprintf(gFile, "[%s] %.*s\n", levelName(level), static_cast<int>(message.size()),
                     message.data());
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
    if (gFile) {
        std::fclose(gFile);
        gFile = nullptr;
    }
    if (path.empty()) return true;
    std::string error;
    if (const std::optional<int> fd = files::openForAppend(path, {}, error)) {
        // On success the stream owns the descriptor and fclose() releases it; on failure it must
        // be closed by hand.
        gFile = ::fdopen(*fd, "a");
        if (!gFile) ::close(*fd);
    }
    if (!gFile) {
        if (error.empty()) error = "cannot open '" + path + "'";
        // gFile is null here, so this warning reaches only the sink or standard error.
        Log::warning("no log file: " + error);
        return false;
    }
    return true;
}

} // namespace vl
