#pragma once

#include "platform/sdk/Analytics.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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
// The file may also be a named pipe, for a tool that streams the events. It is
// written without blocking: when its reader leaves it full for `pipeWait`, what
// does not fit is dropped and counted (one warning the first time), so a pipe
// nobody reads never holds the writer. Closing is bounded too: after
// `closeWait` a writer still busy (a disk that hangs) is left to finish alone,
// with what it holds, and the game goes on exiting.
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
        std::chrono::milliseconds pipeWait{50};
        std::chrono::milliseconds closeWait{500};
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
    bool isWriting() const { return writer_ != nullptr; }
    // Events dropped because the queue, or the pipe, was full.
    std::uint64_t droppedCount() const;

    class Writer; // the state the writer thread shares, outliving this object when left busy

private:
    void enqueue(std::string_view name, std::optional<float> value);
    void reportWriterTrouble();

    std::string path_;
    Options options_;
    std::shared_ptr<Writer> writer_;
    std::thread thread_;

    std::uint64_t dropped_ = 0; // queue full; main thread only
    bool dropWarned_ = false;
    bool writeFailureLogged_ = false;
    bool pipeFullLogged_ = false;
};

} // namespace vl
