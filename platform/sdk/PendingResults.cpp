/*
 * Runs queued requests first in, first out, each taken off the queue before it runs, so work and
 * callbacks may push more.
 */
#include "platform/sdk/PendingResults.h"

#include <utility>

namespace vl {

void PendingResults::push(Work work, GameService::Done done) {
    items_.push_back({std::move(work), std::move(done)});
}

void PendingResults::deliver() {
    for (std::size_t n = items_.size(); n > 0 && !items_.empty(); --n) {
        Item item = std::move(items_.front());
        items_.pop_front();
        bool ok = item.work ? item.work() : false;
        if (item.done) item.done(ok);
    }
}

void PendingResults::finishSilently() {
    // Unlike deliver(), goes on until the queue is empty, including work queued meanwhile.
    while (!items_.empty()) {
        Item item = std::move(items_.front());
        items_.pop_front();
        if (item.work) item.work();
    }
}

} // namespace vl
