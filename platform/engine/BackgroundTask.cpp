#include "platform/engine/BackgroundTask.h"

#include <deque>
#include <mutex>

#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <thread>
#endif

namespace vl::background {

#ifndef __EMSCRIPTEN__

namespace {

// One thread, started by the first job; jobs run one at a time, in order. It is never
// joined: at exit a job still running is cut off with the process, so ending the game
// never waits for one (the store's own writes are transactions a cut leaves whole).
class Worker {
public:
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
};

Worker& worker() {
    static Worker* w = new Worker; // never destroyed: see above
    return *w;
}

} // namespace

void post(std::function<void()> job) { worker().post(std::move(job)); }
void runPending() {}

#else

namespace {
std::deque<std::function<void()>>& pending() {
    static std::deque<std::function<void()>> jobs;
    return jobs;
}
} // namespace

void post(std::function<void()> job) { pending().push_back(std::move(job)); }

// The page has one thread: a job runs whole in the frame that first polls for it.
void runPending() {
    while (!pending().empty()) {
        std::function<void()> job = std::move(pending().front());
        pending().pop_front();
        job();
    }
}

#endif

} // namespace vl::background
