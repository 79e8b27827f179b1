/*
 * Carries design events from the calling thread to a file. enqueue() stamps an event and queues it
 * under the mutex; run() swaps the whole queue out, writeBatch() turns it into one text and
 * writeWhole() appends that. Between writes, wholeSize_ and tailBroken_ remember where the whole
 * lines end, starting from what cutHalfLine() finds. A write failure travels back through an
 * atomic flag, which the next enqueue() or the destructor logs. The web build has no writer
 * thread, so enqueue() does the writing itself.
 */
#include "platform/sdk/JsonLinesAnalytics.h"

#include "platform/engine/Log.h"
#include "platform/engine/PrivateFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace vl {
namespace {

// The double that prints as the shortest decimal naming this float, so 0.1f
// is written as 0.1 rather than 0.10000000149011612.
double widen(float f) {
#ifdef __EMSCRIPTEN__
    // The web build's libc++ has no floating-point to_chars: the fewest digits that
    // read back as the same float, found by trying each precision.
    char buf[32];
    // Nine significant digits tell any two floats apart, so a finite value finds its match within
    // the loop; 0.1f already does at one digit.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
    }
    return static_cast<double>(f);
#else
    char buf[32];
    auto printed = std::to_chars(buf, buf + sizeof buf, f);
    double d = static_cast<double>(f);
    // The float's shortest text is read back as a double. If printing fails, d keeps the plain
    // conversion.
    if (printed.ec == std::errc()) std::from_chars(buf, printed.ptr, d);
    return d;
#endif
}

std::int64_t unixMillisNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::string path) : JsonLinesAnalytics(std::move(path), Options{}) {}

// A capacity of 0 is raised to 1, since enqueue() would otherwise find the queue full on every
// call.
JsonLinesAnalytics::JsonLinesAnalytics(std::string path, Options options)
    : path_(std::move(path)), capacity_(std::max<std::size_t>(options.queueCapacity, 1)) {
    try {
        std::string error;
        // cutHalfLine() reads the end of the file through this same descriptor, so it must be open
        // for reading too.
        fd_ = files::openForAppend(path_, error, {.pipeToo = true, .readToo = true});
        if (fd_ < 0) {
            Log::error("Cannot open analytics file: " + error + "; design events will be dropped");
            return;
        }
        // Sets wholeSize_ and tailBroken_, which no lock guards. Starting the thread afterwards is
        // what makes their values visible to it.
        cutHalfLine();
        queue_.reserve(capacity_);
#ifndef __EMSCRIPTEN__
        writer_ = std::thread([this] { run(); });
#endif
    } catch (const std::exception& e) {
        // Reached when an allocation or the thread start fails after the file was opened. With fd_
        // back at -1, enqueue() returns at once instead of filling a queue that nobody drains.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        Log::error("Cannot start the analytics writer for '" + path_ + "': " + e.what() +
                   "; design events will be dropped");
    }
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that the writer cannot test its condition, miss the change
            // and then sleep through the notification.
            stopping_ = true;
        }
        wake_.notify_one();
        writer_.join();
    }
    // Closed only after the join, because the writer uses the descriptor until its last batch is
    // out.
    if (fd_ >= 0) ::close(fd_);
    try {
        // The last batch may have failed with no later enqueue() to report it.
        reportWriteFailure();
        if (dropped_ > 0) {
            Log::info("Analytics dropped " + std::to_string(dropped_) +
                      " design events because the queue was full");
        }
    } catch (...) {
    }
}

void JsonLinesAnalytics::designEvent(std::string_view name) { enqueue(name, std::nullopt); }

void JsonLinesAnalytics::designEvent(std::string_view name, float value) { enqueue(name, value); }

void JsonLinesAnalytics::enqueue(std::string_view name, std::optional<float> value) {
    if (fd_ < 0) return;
    try {
        reportWriteFailure();
        // Built before the lock is taken, so copying the name does not hold up the writer.
        Event event{std::string(name), value, unixMillisNow()};
        bool wasEmpty = false;
        {
            std::lock_guard lock(mutex_);
            if (queue_.size() < capacity_) {
                // Only the step from empty to one event can find the writer asleep; later pushes
                // need no notification.
                wasEmpty = queue_.empty();
                queue_.push_back(std::move(event));
            } else {
                ++dropped_;
            }
        }
#ifdef __EMSCRIPTEN__
        // A browser page has no threads; its file lives in memory, so the line is
        // written at once and costs no wait on a disk.
        (void)wasEmpty;
        std::vector<Event> batch;
        batch.swap(queue_);
        std::string text;
        writeBatch(batch, text);
#else
        // A writer busy with a batch looks at the queue again before waiting.
        if (wasEmpty) wake_.notify_one();
#endif
        if (dropped_ > 0 && !dropWarned_) {
            dropWarned_ = true;
            Log::warning("Analytics queue for '" + path_ + "' is full (" + std::to_string(capacity_) +
                         " events waiting); dropping design events until it drains");
        }
    } catch (...) {
        // Out of memory: this event is lost, the game goes on.
    }
}

void JsonLinesAnalytics::reportWriteFailure() {
    // Relaxed order is enough, as the flag stands alone and no other data is read on the strength
    // of it.
    if (writeFailureLogged_ || !writeFailed_.load(std::memory_order_relaxed)) return;
    writeFailureLogged_ = true;
    Log::error("Cannot write to analytics file '" + path_ + "'; some design events were lost");
}

// Runs before the writer starts: a crash or a full disk in an earlier run may
// have left the file ending inside a line.
void JsonLinesAnalytics::cutHalfLine() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return;
    off_t end = st.st_size;
    char last = '\n';
    if (end == 0 || (::pread(fd_, &last, 1, end - 1) == 1 && last == '\n')) {
        wholeSize_ = static_cast<std::uint64_t>(end);
        return;
    }
    char buf[4096];
    off_t keep = 0;
    // Searches backwards in blocks of 4096 bytes for the last newline. In a file of 10000 bytes
    // the reads start at 5904, 1808 and 0; a last newline at offset 5000 turns up in the second
    // and gives keep = 5001, just past it. With no newline at all, keep stays 0 and the file is
    // emptied.
    for (off_t pos = end; pos > 0 && keep == 0;) {
        const off_t from = pos > static_cast<off_t>(sizeof buf) ? pos - static_cast<off_t>(sizeof buf) : 0;
        const ssize_t n = ::pread(fd_, buf, static_cast<std::size_t>(pos - from), from);
        if (n <= 0) return;
        for (ssize_t i = n; i > 0; --i) {
            if (buf[i - 1] == '\n') {
                keep = from + i;
                break;
            }
        }
        pos = from;
    }
    if (::ftruncate(fd_, keep) == 0) {
        wholeSize_ = static_cast<std::uint64_t>(keep);
        Log::warning("Analytics file '" + path_ +
                     "' ended inside a line; cut it back to its last whole line");
    } else {
        // The half line stays in the file and is counted in wholeSize_. The flag makes the next
        // write begin with a newline, so the half line ends up on a line of its own.
        tailBroken_ = true;
        wholeSize_ = static_cast<std::uint64_t>(end);
    }
}

void JsonLinesAnalytics::writeWhole(const std::string& text) {
    const char* data = text.data();
    std::size_t size = text.size();
    std::string withBreak;
    if (tailBroken_) {
        withBreak = "\n" + text;
        data = withBreak.data();
        size = withBreak.size();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        // A signal interrupted the call before it wrote anything, so it is simply tried again. A
        // write that took only part of the data also goes round again, from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done == size) {
        // Here size includes the leading newline if one was added, so the count stays equal to the
        // bytes written.
        wholeSize_ += size;
        tailBroken_ = false;
        return;
    }
    writeFailed_.store(true, std::memory_order_relaxed);
    // Keep the lines that went out whole; the rest of this batch is lost.
    std::size_t keep = 0;
    // Finds the end of the last whole line among the bytes that went out. With lines of 40, 50 and
    // 30 bytes and done = 100, keep is 90: two lines stay and the 10 bytes of the third are cut
    // off.
    for (std::size_t i = done; i > 0; --i) {
        if (data[i - 1] == '\n') {
            keep = i;
            break;
        }
    }
    if (::ftruncate(fd_, static_cast<off_t>(wholeSize_ + keep)) == 0) {
        wholeSize_ += keep;
        tailBroken_ = false;
    } else {
        struct stat st {};
        if (::fstat(fd_, &st) == 0) wholeSize_ = static_cast<std::uint64_t>(st.st_size);
        // The cut failed as well, so the file may still end inside a line. It does if bytes went
        // out after the last newline, or if nothing went out and the tail was broken before.
        tailBroken_ = done > keep || (tailBroken_ && done == 0);
    }
}

void JsonLinesAnalytics::run() {
    std::vector<Event> batch;
    // Both vectors have room for capacity_ events, so after each swap enqueue() can push without
    // reallocating under the lock.
    batch.reserve(capacity_);
    std::string text;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break; // stopping, and everything is written
        batch.swap(queue_);
        // The disk work runs unlocked, so enqueue() competes with the writer only for the short
        // swap.
        lock.unlock();

        writeBatch(batch, text);
        lock.lock();
    }
}

// Formats the batch into one text so that it normally takes a single write. The caller passes the
// buffer in, and run() reuses it, keeping its memory from batch to batch.
void JsonLinesAnalytics::writeBatch(std::vector<Event>& batch, std::string& text) {
    text.clear();
    for (const Event& e : batch) {
        try {
            // The ordered type keeps members in the order they are added; the plain json type
            // would sort them by name.
            nlohmann::ordered_json line;
            line["event"] = e.name;
            if (e.value) {
                if (std::isfinite(*e.value)) {
                    line["value"] = widen(*e.value);
                } else {
                    line["value"] = nullptr;
                }
            }
            line["t"] = e.unixMs;
            // An indent of -1 keeps the object on one line, and a newline inside a name is
            // escaped. The only raw newlines are therefore the ones added below, which is what
            // lets cutHalfLine() and writeWhole() find line ends by looking for that byte.
            text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            text += '\n';
        } catch (...) {
            // Only this event is given up; the rest of the batch is still formatted and written.
            writeFailed_.store(true, std::memory_order_relaxed);
        }
    }
    batch.clear();
    if (!text.empty()) writeWhole(text);
}

} // namespace vl
