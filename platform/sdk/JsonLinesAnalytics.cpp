#include "platform/sdk/JsonLinesAnalytics.h"

#include "platform/engine/Log.h"
#include "platform/engine/PrivateFiles.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// What is still queued when closing starts gets this long to reach a pipe's reader.
constexpr auto CLOSE_DRAIN = std::chrono::milliseconds(200);

} // namespace

class JsonLinesAnalytics::Writer {
public:
    struct Event {
        std::string name;
        std::optional<float> value;
        std::int64_t unixMs;
    };

    Writer(int fd, bool pipe, std::chrono::milliseconds pipeWait)
        : fd_(fd), pipe_(pipe), pipeWait_(pipeWait) {}
    ~Writer() { ::close(fd_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Before the writer starts: a crash or a full disk in an earlier run may have left
    // the file ending inside a line. True when it was cut back.
    bool cutHalfLine();
    void run();
    // Formats and writes a batch (the writer thread, or the caller where there is none).
    void writeBatch(std::vector<Event>& batch, std::string& text);

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::vector<Event> queue;   // guarded by mutex
    bool stopping = false;      // guarded by mutex
    bool done = false;          // guarded by mutex: run() has returned
    Clock::time_point stopBy{}; // guarded by mutex: when closing stops waiting for a pipe

    std::atomic<std::uint64_t> pipeDropped{0};
    std::atomic<bool> pipeFull{false};
    std::atomic<bool> writeFailed{false};

private:
    void writeWhole(const std::string& text);
    void writePipe(const char* data, std::size_t size, bool leadingBreak);
    bool awaitRoom();

    int fd_;
    bool pipe_;
    std::chrono::milliseconds pipeWait_;
    std::uint64_t wholeSize_ = 0; // the file's size up to its last whole line
    bool tailBroken_ = false;     // a cut-back failed: the next write starts a new line
};

bool JsonLinesAnalytics::Writer::cutHalfLine() {
    struct stat st {};
    if (pipe_ || ::fstat(fd_, &st) != 0) return false;
    off_t end = st.st_size;
    char last = '\n';
    if (end == 0 || (::pread(fd_, &last, 1, end - 1) == 1 && last == '\n')) {
        wholeSize_ = static_cast<std::uint64_t>(end);
        return false;
    }
    char buf[4096];
    off_t keep = 0;
    for (off_t pos = end; pos > 0 && keep == 0;) {
        const off_t from = pos > static_cast<off_t>(sizeof buf) ? pos - static_cast<off_t>(sizeof buf) : 0;
        const ssize_t n = ::pread(fd_, buf, static_cast<std::size_t>(pos - from), from);
        if (n <= 0) return false;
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
        return true;
    }
    tailBroken_ = true;
    wholeSize_ = static_cast<std::uint64_t>(end);
    return false;
}

// Waits a bounded while for a full pipe to take more; once closing has begun, only
// until the time closing allows.
bool JsonLinesAnalytics::Writer::awaitRoom() {
    auto wait = pipeWait_;
    {
        std::lock_guard lock(mutex);
        if (stopping) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stopBy - Clock::now());
            wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
        }
    }
    pollfd p{fd_, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & POLLOUT) != 0;
}

// A pipe takes writes of at most PIPE_BUF bytes whole or not at all, so whole lines
// go in pieces of that size; what finds the pipe still full after a wait is dropped.
// `leadingBreak`: the text starts with the line end that closes a line cut earlier,
// which is no event of its own.
void JsonLinesAnalytics::Writer::writePipe(const char* data, std::size_t size, bool leadingBreak) {
    std::size_t done = 0;
    while (done < size) {
        std::size_t piece = size - done;
        if (piece > PIPE_BUF) {
            // Up to the last line end within PIPE_BUF; a longer line goes alone.
            const char* from = data + done;
            std::size_t cut = 0;
            for (std::size_t i = PIPE_BUF; i > 0 && cut == 0; --i)
                if (from[i - 1] == '\n') cut = i;
            if (cut == 0) cut = static_cast<std::size_t>(std::find(from, data + size, '\n') - from) + 1;
            piece = std::min(cut, size - done);
        }
        const ssize_t n = ::write(fd_, data + done, piece);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && awaitRoom()) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            writeFailed.store(true, std::memory_order_relaxed);
        break;
    }
    if (done == size) {
        tailBroken_ = false;
        return;
    }
    // A line begun in the pipe cannot be taken back: the next write starts a new one.
    if (done > 0 && data[done - 1] != '\n') tailBroken_ = true;
    auto lost = static_cast<std::uint64_t>(std::count(data + done, data + size, '\n'));
    if (leadingBreak && done == 0) --lost;
    pipeDropped.fetch_add(lost, std::memory_order_relaxed);
    pipeFull.store(true, std::memory_order_relaxed);
}

void JsonLinesAnalytics::Writer::writeWhole(const std::string& text) {
    const char* data = text.data();
    std::size_t size = text.size();
    std::string withBreak;
    const bool leadingBreak = tailBroken_;
    if (leadingBreak) {
        withBreak = "\n" + text;
        data = withBreak.data();
        size = withBreak.size();
    }
    if (pipe_) {
        writePipe(data, size, leadingBreak);
        return;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done == size) {
        wholeSize_ += size;
        tailBroken_ = false;
        return;
    }
    writeFailed.store(true, std::memory_order_relaxed);
    // Keep the lines that went out whole; the rest of this batch is lost.
    std::size_t keep = 0;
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
        tailBroken_ = done > keep || (tailBroken_ && done == 0);
    }
}

void JsonLinesAnalytics::Writer::run() {
    std::vector<Event> batch;
    batch.reserve(queue.capacity());
    std::string text;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) break; // stopping, and everything is written
        batch.swap(queue);
        lock.unlock();

        writeBatch(batch, text);
        lock.lock();
    }
    done = true;
    finished.notify_all();
}

void JsonLinesAnalytics::Writer::writeBatch(std::vector<Event>& batch, std::string& text) {
    text.clear();
    for (const Event& e : batch) {
        try {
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
            text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            text += '\n';
        } catch (...) {
            writeFailed.store(true, std::memory_order_relaxed);
        }
    }
    batch.clear();
    if (!text.empty()) writeWhole(text);
}

JsonLinesAnalytics::JsonLinesAnalytics(std::string path) : JsonLinesAnalytics(std::move(path), Options{}) {}

JsonLinesAnalytics::JsonLinesAnalytics(std::string path, Options options)
    : path_(std::move(path)), options_(options) {
    options_.queueCapacity = std::max<std::size_t>(options_.queueCapacity, 1);
    std::string error;
    const std::optional<int> opened = files::openForAppend(path_, {.pipeToo = true, .readToo = true}, error);
    if (!opened) {
        Log::error("analytics file not opened: " + error + "; design events are dropped");
        return;
    }
    const int fd = *opened;
    struct stat st {};
    const bool pipe = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    try {
        writer_ = std::make_shared<Writer>(fd, pipe, options_.pipeWait);
    } catch (const std::exception& e) {
        ::close(fd);
        Log::error("analytics writer for '" + path_ + "' not started: " + e.what() +
                   "; design events are dropped");
        return;
    }
    try {
        if (writer_->cutHalfLine())
            Log::warning("analytics file '" + path_ +
                         "' ended inside a line: cut back to its last whole line");
        writer_->queue.reserve(options_.queueCapacity);
#ifndef __EMSCRIPTEN__
        // The thread holds the writer too, so one left busy at closing stays valid.
        thread_ = std::thread([writer = writer_] { writer->run(); });
#endif
    } catch (const std::exception& e) {
        writer_.reset();
        Log::error("analytics writer for '" + path_ + "' not started: " + e.what() +
                   "; design events are dropped");
    }
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    bool finished = true;
    if (thread_.joinable()) {
        std::unique_lock lock(writer_->mutex);
        writer_->stopping = true;
        writer_->stopBy = Clock::now() + std::min<Clock::duration>(CLOSE_DRAIN, options_.closeWait);
        writer_->wake.notify_one();
        finished = writer_->finished.wait_for(lock, options_.closeWait, [this] { return writer_->done; });
        lock.unlock();
        if (finished)
            thread_.join();
        else
            thread_.detach();
    }
    try {
        if (!finished) {
            Log::warning("analytics writer for '" + path_ + "' still writing after " +
                         std::to_string(options_.closeWait.count()) +
                         " ms: left it to finish alone, with the events it held");
        }
        reportWriterTrouble();
        if (const std::uint64_t dropped = droppedCount(); dropped > 0) {
            Log::info(std::to_string(dropped) + " design events dropped: the queue or the pipe was full");
        }
    } catch (...) {
    }
}

std::uint64_t JsonLinesAnalytics::droppedCount() const {
    return dropped_ + (writer_ ? writer_->pipeDropped.load(std::memory_order_relaxed) : 0);
}

void JsonLinesAnalytics::designEvent(std::string_view name) { enqueue(name, std::nullopt); }

void JsonLinesAnalytics::designEvent(std::string_view name, float value) { enqueue(name, value); }

void JsonLinesAnalytics::enqueue(std::string_view name, std::optional<float> value) {
    if (!writer_) return;
    try {
        reportWriterTrouble();
        Writer::Event event{std::string(name), value, unixMillisNow()};
        bool wasEmpty = false;
        {
            std::lock_guard lock(writer_->mutex);
            if (writer_->queue.size() < options_.queueCapacity) {
                wasEmpty = writer_->queue.empty();
                writer_->queue.push_back(std::move(event));
            } else {
                ++dropped_;
            }
        }
#ifdef __EMSCRIPTEN__
        // A browser page has no threads; its file lives in memory, so the line is
        // written at once and costs no wait on a disk.
        (void)wasEmpty;
        std::vector<Writer::Event> batch;
        batch.swap(writer_->queue);
        std::string text;
        writer_->writeBatch(batch, text);
#else
        // A writer busy with a batch looks at the queue again before waiting.
        if (wasEmpty) writer_->wake.notify_one();
#endif
        if (dropped_ > 0 && !dropWarned_) {
            dropWarned_ = true;
            Log::warning("analytics queue for '" + path_ +
                         "' is full: " + std::to_string(options_.queueCapacity) +
                         " events waiting; dropping design events until it drains");
        }
    } catch (...) {
        // Out of memory: this event is lost, the game goes on.
    }
}

void JsonLinesAnalytics::reportWriterTrouble() {
    if (!writer_) return;
    if (!writeFailureLogged_ && writer_->writeFailed.load(std::memory_order_relaxed)) {
        writeFailureLogged_ = true;
        Log::error("analytics file '" + path_ + "' not written: some design events were lost");
    }
    if (!pipeFullLogged_ && writer_->pipeFull.load(std::memory_order_relaxed)) {
        pipeFullLogged_ = true;
        Log::warning("analytics pipe '" + path_ +
                     "' is full: nothing reads it; dropping design events until it drains");
    }
}

} // namespace vl
