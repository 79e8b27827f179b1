#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/NotificationFolder.h"
#include "platform/sdk/Push.h"

namespace vl {

// The push client on the desktop: notifications come from outside through the data
// folder's "notifications" folder (see NotificationFolder.h), which a watcher thread
// looks at once a second from the end of the start-up on, and at once again while
// more wait. The thread only reads and parses; poll(), called once a frame on the main
// thread, hands what it found to the handlers (a few dozen a frame at most) and logs
// what it dropped, so no frame waits for the disk and the log is only ever written
// from the main thread.
//
// The desktop has no notification tray: nothing is displayed, so a notification shows
// the display type the in-focus option names, and its delivery is also the player's
// opening of it (the received handler runs, then the opened one). A notification
// dropped while the game was not running is delivered when it next starts, as a tap on
// a phone's notification starts the app.
class DesktopPushClient final : public PushClient, private PushBuilder {
public:
    struct Options {
        std::chrono::milliseconds period{1000};
        // False: no watcher thread; checkNow() looks at the folder (tests).
        bool watch = true;
    };

    // Logs one warning when the folder cannot be watched; the game goes on without it.
    explicit DesktopPushClient(const std::string& dataDir);
    DesktopPushClient(const std::string& dataDir, Options options);
    ~DesktopPushClient() override;
    DesktopPushClient(const DesktopPushClient&) = delete;
    DesktopPushClient& operator=(const DesktopPushClient&) = delete;

    PushBuilder& startInit(const std::string& appId, const std::string& senderProjectNumber) override;

    // Hands notifications found so far to the handlers, in the order sent and at most
    // 32 a call, and logs one line for each one dropped (one for a flood's oldest).
    // Never waits: a watcher busy with the queue leaves it to the next frame.
    void poll();
    // One look at the folder on the calling thread, when there is no watcher thread.
    void checkNow();

    [[nodiscard]] bool watching() const { return folder_ && folder_->ok(); }

private:
    PushBuilder& inFocusDisplaying(InFocusDisplay display) override;
    PushBuilder& handleNotificationReceived(ReceivedHandler handler) override;
    PushBuilder& handleNotificationOpened(OpenedHandler handler) override;
    void endInit() override;

    // One look at the folder; true while more wait there.
    bool look();
    void run();
    void deliver(NotificationFolder::Item& item);

    Options options_;
    std::unique_ptr<NotificationFolder> folder_;
    InFocusDisplay inFocus_ = InFocusDisplay::Notification;
    ReceivedHandler received_;
    OpenedHandler opened_;
    bool started_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<NotificationFolder::Item> found_; // guarded by mutex_
    bool stopping_ = false;                       // guarded by mutex_
    std::atomic<bool> pending_{false};
    std::vector<NotificationFolder::Item> delivering_; // main thread only
    std::size_t delivered_ = 0;                        // of delivering_
    std::thread watcher_;
};

} // namespace vl
