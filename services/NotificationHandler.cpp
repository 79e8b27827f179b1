#include "services/NotificationHandler.h"

#include "platform/engine/Log.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"

namespace vl {

void NotificationHandler::start() {
    PushClient* push = Services::push();
    if (!push) return;
    // The push service's own account settings belong to the client's build, not here.
    push->startInit("", "")
        .inFocusDisplaying(InFocusDisplay::None)
        .handleNotificationReceived(&NotificationHandler::HandleNotificationReceived)
        .handleNotificationOpened(&NotificationHandler::HandleNotificationOpened)
        .endInit();
}

void NotificationHandler::HandleNotificationReceived(const PushNotification& notification) {
    const std::string& body = notification.body;
    Log::info("GameControllerExample:HandleNotificationReceived: " + body);
    Log::info(std::string("displayType: ") + displayTypeName(notification.displayType));
    if (notification.additionalData) {
        // Compact, with any text that is not UTF-8 replaced rather than thrown on.
        const std::string data =
            notification.additionalData->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        Log::info("[HandleNotificationReceived] message " + body + ", additionalData: " + data);
    } else {
        Log::info("[HandleNotificationReceived] Additional Data == null");
    }
}

void NotificationHandler::HandleNotificationOpened(const PushOpenedResult&) {
    Services::analytics().designEvent("ApplicationOpenedWithNotification");
}

} // namespace vl
