/*
 * Carries notifications from a folder to the handlers in two stages, so that disk reads and
 * handler calls stay apart. look() appends each batch to found_ under mutex_, and poll() swaps
 * that whole queue into delivering_ once the previous one is used up, then works through it
 * without the lock. pending_ lets an idle frame return without touching the mutex. Nothing is
 * looked for until endInit() has run, and handlers are called only from poll().
 */
#include "platform/sdk/DesktopPushClient.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/engine/Log.h"

namespace vl {

namespace {
// A flood is taken a batch at a time and the rest stays on disk, so it drains at
// PER_FRAME a frame without any frame waiting on the folder.
constexpr std::size_t PER_LOOK = 64;
// Tested before a batch is taken, so found_ can pass it: at 255 waiting, a batch of 64 makes 319.
constexpr std::size_t MAX_WAITING = 256;
constexpr std::size_t PER_FRAME = 32;

NotificationDisplayType shownAs(InFocusDisplay display) {
    switch (display) {
    case InFocusDisplay::None:
        return NotificationDisplayType::None;
    case InFocusDisplay::InAppAlert:
        return NotificationDisplayType::InAppAlert;
    case InFocusDisplay::Notification:
        return NotificationDisplayType::Notification;
    }
    return NotificationDisplayType::None;
}

template <typename F> void runGuarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::error(std::string("notification handler failed: ") + e.what());
    } catch (...) {
        Log::error("notification handler failed");
    }
}
} // namespace

DesktopPushClient::DesktopPushClient(const std::string& dataDir) : DesktopPushClient(dataDir, Options{}) {}

DesktopPushClient::DesktopPushClient(const std::string& dataDir, Options options)
    : options_(options), folder_(std::make_unique<NotificationFolder>(dataDir)) {
    if (!folder_->ok()) Log::warning("no notifications from outside: " + folder_->error());
}

DesktopPushClient::~DesktopPushClient() {
    if (watcher_.joinable()) {
        {
            // Set under the mutex, so the watcher cannot miss the wake-up between testing
            // stopping_ and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        watcher_.join();
    }
}

PushBuilder& DesktopPushClient::startInit(const std::string&, const std::string&) { return *this; }

PushBuilder& DesktopPushClient::inFocusDisplaying(InFocusDisplay display) {
    inFocus_ = display;
    return *this;
}

PushBuilder& DesktopPushClient::handleNotificationReceived(ReceivedHandler handler) {
    received_ = std::move(handler);
    return *this;
}

PushBuilder& DesktopPushClient::handleNotificationOpened(OpenedHandler handler) {
    opened_ = std::move(handler);
    return *this;
}

void DesktopPushClient::endInit() {
    // A second start would assign over a running std::thread, which ends the program.
    if (started_) return;
    started_ = true;
    if (!options_.watch || !folder_->ok()) return;
    try {
        watcher_ = std::thread([this] { run(); });
    } catch (const std::exception& e) {
        // watcher_ stays unjoinable after this, so checkNow() still works.
        Log::error(std::string("no notifications from outside: the watcher did not start: ") + e.what());
    }
}

bool DesktopPushClient::look() {
    {
        std::lock_guard lock(mutex_);
        if (found_.size() >= MAX_WAITING) return true;
    }
    // Read with the mutex released, so poll() can take the queue meanwhile.
    std::vector<NotificationFolder::Item> items = folder_->take(PER_LOOK);
    // A full batch counts as more even when nothing else is listed, at the cost of perhaps one
    // empty look.
    const bool more = items.size() >= PER_LOOK || folder_->listedWaiting() > 0;
    if (items.empty()) return more;
    std::lock_guard lock(mutex_);
    for (NotificationFolder::Item& item : items)
        found_.push_back(std::move(item));
    // Raised under the same lock poll() clears it under, so a batch added after a swap keeps its
    // flag.
    pending_.store(true, std::memory_order_release);
    return more;
}

void DesktopPushClient::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        bool more = false;
        try {
            more = look();
        } catch (...) {
            // Out of memory: this look found nothing; the files wait for the next.
        }
        lock.lock();
        // With more on disk, the next look comes once the main thread has made room.
        wake_.wait_for(lock, options_.period,
                       [&] { return stopping_ || (more && found_.size() < MAX_WAITING); });
    }
}

void DesktopPushClient::checkNow() {
    // While a watcher runs, the folder is left to that thread alone.
    if (watcher_.joinable() || !started_ || !folder_->ok()) return;
    look();
}

void DesktopPushClient::poll() {
    // A queue of 100 goes out as 32, 32, 32 and 4 over four calls; only the fifth looks for new
    // items.
    if (delivered_ == delivering_.size()) {
        if (!pending_.load(std::memory_order_acquire)) return;
        {
            std::unique_lock lock(mutex_, std::try_to_lock);
            // pending_ is still set, so the next call tries again.
            if (!lock.owns_lock()) return;
            delivering_.clear();
            delivered_ = 0;
            delivering_.swap(found_);
            pending_.store(false, std::memory_order_relaxed);
        }
        wake_.notify_one(); // a watcher waiting for room looks again
    }
    const std::size_t end = std::min(delivering_.size(), delivered_ + PER_FRAME);
    while (delivered_ < end)
        deliver(delivering_[delivered_++]);
}

void DesktopPushClient::deliver(NotificationFolder::Item& item) {
    if (item.floodDropped > 0) {
        Log::warning("notifications dropped: the " + std::to_string(item.floodDropped) +
                     " oldest, as more than " + std::to_string(NotificationFolder::MAX_WAITING) +
                     " were waiting");
        return;
    }
    if (!item.notification) {
        Log::warning("notification dropped: " + item.dropped);
        return;
    }
    item.notification->displayType = shownAs(inFocus_);
    if (received_) runGuarded([&] { received_(*item.notification); });
    // The notification is moved away here, so this must follow the received handler. Each handler
    // is guarded separately: one that throws does not stop the other.
    if (opened_) runGuarded([&] { opened_(PushOpenedResult{std::move(*item.notification)}); });
}

} // namespace vl
