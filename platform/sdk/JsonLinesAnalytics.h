#pragma once

#include "platform/sdk/Analytics.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vl {

// Appends each design event to a file as one JSON object per line:
//   {"event":"GD_Score","value":12.0,"t":1700000000000}
// "t" is the time of the call in milliseconds since the Unix epoch; there is
// no "value" member for an event sent without one, and a value that is not a
// finite number is written as null. Names that are not valid UTF-8 have the
// bad bytes replaced by U+FFFD.
//
// designEvent() never waits for the disk: it puts the event on a bounded
// queue that a writer thread drains to the file. When the queue is full the
// event is dropped and counted (one warning the first time). If the file
// cannot be opened, that is logged once and events are dropped. The
// destructor writes everything still queued, then stops the writer. Nothing
// throws. Logging happens only on the calling thread, never on the writer.
//
// The file only ever holds whole lines: a write cut short (a full disk) is
// cut back with ftruncate to its last whole line before anything else is
// written, and a half line left at the end by an earlier run is cut off when
// the file is opened. The file is created 0600 and never reached through a
// symbolic link (files::openForAppend).
class JsonLinesAnalytics final : public Analytics {
public:
    struct Options {
        std::size_t queueCapacity = 4096; // events waiting for the writer
    };

    explicit JsonLinesAnalytics(std::string path);
    JsonLinesAnalytics(std::string path, Options options);
    ~JsonLinesAnalytics() override;
    JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
    JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

    void designEvent(std::string_view name) override;
    void designEvent(std::string_view name, float value) override;

    const std::string& path() const { return path_; }
    // False when the file could not be opened: events are being dropped.
    bool isWriting() const { return fd_ >= 0; }
    // Events dropped because the queue was full.
    std::uint64_t droppedCount() const { return dropped_; }

private:
    struct Event {
        std::string name;
        std::optional<float> value;
        std::int64_t unixMs;
    };

    void enqueue(std::string_view name, std::optional<float> value);
    void reportWriteFailure();
    void run();
    // Formats and writes a batch (the writer thread, or the caller where there is none).
    void writeBatch(std::vector<Event>& batch, std::string& text);
    void cutHalfLine();
    void writeWhole(const std::string& text);

    std::string path_;
    std::size_t capacity_;
    int fd_ = -1;
    std::uint64_t wholeSize_ = 0; // the file's size up to its last whole line (writer only)
    bool tailBroken_ = false;     // a cut-back failed: the next write starts a new line

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Event> queue_; // guarded by mutex_
    bool stopping_ = false;    // guarded by mutex_

    std::uint64_t dropped_ = 0; // main thread only
    bool dropWarned_ = false;
    std::atomic<bool> writeFailed_{false}; // set by the writer, reported by the caller
    bool writeFailureLogged_ = false;
    std::thread writer_;
};

} // namespace vl
