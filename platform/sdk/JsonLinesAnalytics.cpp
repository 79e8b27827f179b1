#include "platform/sdk/JsonLinesAnalytics.h"

#include "platform/engine/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

namespace vl {
namespace {

// The double that prints as the shortest decimal naming this float, so 0.1f
// is written as 0.1 rather than 0.10000000149011612.
double widen(float f) {
    char buf[32];
    auto printed = std::to_chars(buf, buf + sizeof buf, f);
    double d = static_cast<double>(f);
    if (printed.ec == std::errc()) std::from_chars(buf, printed.ptr, d);
    return d;
}

std::int64_t unixMillisNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::string path) : JsonLinesAnalytics(std::move(path), Options{}) {}

JsonLinesAnalytics::JsonLinesAnalytics(std::string path, Options options)
    : path_(std::move(path)), capacity_(std::max<std::size_t>(options.queueCapacity, 1)) {
    try {
        file_ = std::fopen(path_.c_str(), "ab");
        if (!file_) {
            Log::error("Cannot open analytics file '" + path_ + "': " + std::strerror(errno) +
                       "; design events will be dropped");
            return;
        }
        queue_.reserve(capacity_);
        writer_ = std::thread([this] { run(); });
    } catch (const std::exception& e) {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        Log::error("Cannot start the analytics writer for '" + path_ + "': " + e.what() +
                   "; design events will be dropped");
    }
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        writer_.join();
    }
    if (file_) std::fclose(file_);
    try {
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
    if (!file_) return;
    try {
        reportWriteFailure();
        Event event{std::string(name), value, unixMillisNow()};
        bool wasEmpty = false;
        {
            std::lock_guard lock(mutex_);
            if (queue_.size() < capacity_) {
                wasEmpty = queue_.empty();
                queue_.push_back(std::move(event));
            } else {
                ++dropped_;
            }
        }
        // A writer busy with a batch looks at the queue again before waiting.
        if (wasEmpty) wake_.notify_one();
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
    if (writeFailureLogged_ || !writeFailed_.load(std::memory_order_relaxed)) return;
    writeFailureLogged_ = true;
    Log::error("Cannot write to analytics file '" + path_ + "'; some design events were lost");
}

void JsonLinesAnalytics::run() {
    std::vector<Event> batch;
    batch.reserve(capacity_);
    std::string text;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break; // stopping, and everything is written
        batch.swap(queue_);
        lock.unlock();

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
                writeFailed_.store(true, std::memory_order_relaxed);
            }
        }
        batch.clear();
        if (!text.empty() &&
            (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)) {
            writeFailed_.store(true, std::memory_order_relaxed);
            std::clearerr(file_);
        }
        lock.lock();
    }
}

} // namespace vl
