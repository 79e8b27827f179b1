#pragma once

// Requests per key (a player, an address) in a sliding minute; a flood from one key
// is refused without costing the others a store round trip.

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vl::server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(std::size_t perMinute, std::size_t maxKeys = 200000)
        : perMinute_(perMinute), maxKeys_(maxKeys) {}

    // True when the key may go on; only attempts let through are counted.
    bool allow(const std::string& key, Clock::time_point now = Clock::now());

private:
    void forgetIdle(Clock::time_point now);

    std::size_t perMinute_;
    std::size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> seen_;
};

} // namespace vl::server
