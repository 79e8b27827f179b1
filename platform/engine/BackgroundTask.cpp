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

// One thread, started by the first job; jobs run one at a time, in order.
class Worker {
public:
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear(); // not started: nobody will read them now
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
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
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

Worker& worker() {
    static Worker w;
    return w;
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
