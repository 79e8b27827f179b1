#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vl {

// How the push client showed a notification.
enum class NotificationDisplayType { Notification, InAppAlert, None };
// How the push client shows a notification that arrives while the game is in front.
enum class InFocusDisplay { None, InAppAlert, Notification };

// The client's own name of a display type: "Notification", "InAppAlert", "None".
[[nodiscard]] const char* displayTypeName(NotificationDisplayType type);

struct PushNotification {
    NotificationDisplayType displayType = NotificationDisplayType::Notification;
    std::string title;
    std::string body;
    // A JSON object when the notification carries additional data; none otherwise.
    std::optional<nlohmann::json> additionalData;
};

// A notification the player opened.
struct PushOpenedResult {
    PushNotification notification;
};

// The steps of the push client's start-up, ended by endInit().
class PushBuilder {
public:
    using ReceivedHandler = std::function<void(const PushNotification&)>;
    using OpenedHandler = std::function<void(const PushOpenedResult&)>;

    virtual ~PushBuilder() = default;
    virtual PushBuilder& inFocusDisplaying(InFocusDisplay display) = 0;
    virtual PushBuilder& handleNotificationReceived(ReceivedHandler handler) = 0;
    virtual PushBuilder& handleNotificationOpened(OpenedHandler handler) = 0;
    virtual void endInit() = 0;
};

// The push-notification client. Handlers are called on the game's main thread.
class PushClient {
public:
    virtual ~PushClient() = default;
    // Begins the start-up with the push service's application identifier and the
    // sender's project number.
    virtual PushBuilder& startInit(const std::string& appId, const std::string& senderProjectNumber) = 0;
};

// Records the start-up, for tests, and hands the test's notifications to the handlers
// once the start-up has ended.
class RecordingPushClient final : public PushClient, public PushBuilder {
public:
    // startInit("APP", "SENDER"), "inFocusDisplaying None", "handleNotificationReceived",
    // "handleNotificationOpened", "endInit".
    std::vector<std::string> calls;

    PushBuilder& startInit(const std::string& appId, const std::string& senderProjectNumber) override;
    PushBuilder& inFocusDisplaying(InFocusDisplay display) override;
    PushBuilder& handleNotificationReceived(ReceivedHandler handler) override;
    PushBuilder& handleNotificationOpened(OpenedHandler handler) override;
    void endInit() override;

    // False when no handler of that kind is registered and started.
    bool receive(const PushNotification& notification);
    bool open(const PushOpenedResult& result);

private:
    bool started_ = false;
    ReceivedHandler received_;
    OpenedHandler opened_;
};

} // namespace vl
