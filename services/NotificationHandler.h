#pragma once

#include "platform/engine/Component.h"
#include "platform/sdk/Push.h"

namespace vl {

// Starts the push client when the game starts, with both handlers registered, so a
// received notification is logged and an opened one is reported as a design event.
// Without a push client it does nothing.
class NotificationHandler : public Behaviour<NotificationHandler> {
public:
    void start() override;

    // Sends "ApplicationOpenedWithNotification"; nothing of the result is read.
    static void HandleNotificationOpened(const PushOpenedResult& result);

private:
    static void HandleNotificationReceived(const PushNotification& notification);
};

} // namespace vl
