#pragma once

// Worker threads that replay queued submissions. Each takes one queued row under a
// row lock (SKIP LOCKED, so workers of every server copy share the queue), replays it
// with its own verifier, and in the same transaction marks it ranked or refused and
// raises the player's board entries. A crash rolls the transaction back: the row stays
// queued for the next start, and is never counted twice.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/RecordVerifier.h"

namespace vl::server {

class Boards;
class DbConnection;

class VerifyWorkers {
public:
    using VerifierFactory = std::function<std::unique_ptr<RecordVerifier>()>;

    VerifyWorkers(std::string conninfo, Boards& boards, VerifierFactory makeVerifier, std::size_t threads);
    ~VerifyWorkers();
    VerifyWorkers(const VerifyWorkers&) = delete;
    VerifyWorkers& operator=(const VerifyWorkers&) = delete;

    // A submission was queued: wake a worker now rather than at its next look.
    void wake();
    [[nodiscard]] std::uint64_t decided() const { return decided_.load(); }

private:
    void run(std::size_t index);
    // Decides one queued submission; false when none was waiting.
    bool decideOne(DbConnection& db, DbConnection& side, RecordVerifier& verifier);

    std::string conninfo_;
    Boards& boards_;
    VerifierFactory makeVerifier_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> decided_{0};
    std::mutex mutex_;
    std::condition_variable work_;
    std::uint64_t wakes_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace vl::server
