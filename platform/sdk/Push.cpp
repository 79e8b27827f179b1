/*
 * Names the display types and implements the recording client, which is its own builder: each
 * start-up step adds a line to calls and returns the same object for chaining. Handlers are stored
 * as they are registered, but receive() and open() pass nothing on until endInit() has run.
 */
#include "platform/sdk/Push.h"

namespace vl {

const char* displayTypeName(NotificationDisplayType type) {
    switch (type) {
    case NotificationDisplayType::Notification:
        return "Notification";
    case NotificationDisplayType::InAppAlert:
        return "InAppAlert";
    case NotificationDisplayType::None:
        return "None";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "None";
}

PushBuilder& RecordingPushClient::startInit(const std::string& appId,
                                            const std::string& senderProjectNumber) {
    calls.push_back("startInit(\"" + appId + "\", \"" + senderProjectNumber + "\")");
    return *this;
}

PushBuilder& RecordingPushClient::inFocusDisplaying(InFocusDisplay display) {
    const char* name = display == InFocusDisplay::None         ? "None"
                       : display == InFocusDisplay::InAppAlert ? "InAppAlert"
                                                               : "Notification";
    calls.push_back(std::string("inFocusDisplaying ") + name);
    return *this;
}

PushBuilder& RecordingPushClient::handleNotificationReceived(ReceivedHandler handler) {
    calls.push_back("handleNotificationReceived");
    // A second registration replaces the first; only the latest handler is called.
    received_ = std::move(handler);
    return *this;
}

PushBuilder& RecordingPushClient::handleNotificationOpened(OpenedHandler handler) {
    calls.push_back("handleNotificationOpened");
    opened_ = std::move(handler);
    return *this;
}

void RecordingPushClient::endInit() {
    calls.push_back("endInit");
    started_ = true;
}

bool RecordingPushClient::receive(const PushNotification& notification) {
    // An empty std::function throws when called, so a missing handler is reported as false
    // instead.
    if (!started_ || !received_) return false;
    received_(notification);
    return true;
}

bool RecordingPushClient::open(const PushOpenedResult& result) {
    if (!started_ || !opened_) return false;
    opened_(result);
    return true;
}

} // namespace vl
