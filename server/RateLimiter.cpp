/*
 * Admits an attempt only while its key has fewer than the limit of admitted times inside the
 * window, with one mutex guarding the whole table.
 */
#include "server/RateLimiter.h"

namespace vl::server {

namespace {
constexpr auto WINDOW = std::chrono::minutes(1);
}

bool RateLimiter::allow(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (seen_.size() >= maxKeys_) forgetIdle(now);
    // Still full of live keys: the newcomer waits rather than the table growing without bound.
    if (seen_.size() >= maxKeys_ && seen_.find(key) == seen_.end()) return false;
    std::deque<Clock::time_point>& times = seen_[key];
    // Oldest times sit in front. With a limit of 2 and entries at 0 s and 30 s, a call at 60 s
    // drops the first and passes.
    while (!times.empty() && now - times.front() >= WINDOW)
        times.pop_front();
    if (times.size() >= perMinute_) return false;
    times.push_back(now);
    return true;
}

void RateLimiter::forgetIdle(Clock::time_point now) {
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second.empty() || now - it->second.back() >= WINDOW) {
            it = seen_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vl::server
