#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vl {

namespace background {
// Runs `job` on the one worker thread, after the jobs posted before it; without threads
// (the web build) it runs where `runPending` is next called.
void post(std::function<void()> job);
// The web build's stand-in for the thread: runs the jobs posted so far. Elsewhere a no-op.
void runPending();
} // namespace background

// Work too long for a frame (decoding a picture, encoding it again) done off the main
// thread: the frame polls `ready()` and never waits. Dropping the task lets its work
// finish unseen; a task still running when the program ends is cut off with it.
template <typename T> class BackgroundTask {
public:
    BackgroundTask() = default;
    explicit BackgroundTask(std::function<T()> work) : state_(std::make_shared<State>()) {
        background::post([state = state_, work = std::move(work)] {
            try {
                state->value.emplace(work());
            } catch (const std::exception&) {
                // No value: the caller sees the task done with nothing.
            }
            state->done.store(true, std::memory_order_release);
        });
    }

    [[nodiscard]] bool started() const { return state_ != nullptr; }
    // True once the work has ended; never blocks.
    [[nodiscard]] bool ready() const {
        if (!state_) return false;
        if (!state_->done.load(std::memory_order_acquire)) background::runPending();
        return state_->done.load(std::memory_order_acquire);
    }
    // The work's result once ready (nothing when it threw).
    [[nodiscard]] std::optional<T> take() {
        if (!ready()) return std::nullopt;
        std::optional<T> v = std::move(state_->value);
        state_.reset();
        return v;
    }

private:
    struct State {
        std::atomic<bool> done{false};
        std::optional<T> value;
    };
    std::shared_ptr<State> state_;
};

} // namespace vl
