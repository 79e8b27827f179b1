#pragma once

#include "platform/sdk/GameService.h"

#include <cstddef>
#include <deque>
#include <functional>

namespace vl {

// The queue behind GameService's "outcomes arrive from poll()": each request
// is a piece of work that yields its outcome, and the callback to hand it to.
class PendingResults {
public:
    using Work = std::function<bool()>;

    void push(Work work, GameService::Done done);
    // Carries out the requests queued before this call, in order, each one's
    // outcome going to its callback. Requests made by those callbacks wait for
    // the next call. If a callback throws, the requests after it stay queued.
    void deliver();
    // Carries out what is queued without calling anyone back (at shutdown,
    // when the callers may be gone).
    void finishSilently();
    std::size_t size() const { return items_.size(); }

private:
    struct Item {
        Work work;
        GameService::Done done;
    };
    std::deque<Item> items_;
};

} // namespace vl
