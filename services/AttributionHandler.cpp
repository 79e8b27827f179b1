#include "services/AttributionHandler.h"

#include "platform/sdk/Attribution.h"
#include "platform/sdk/Services.h"

namespace vl {

void AttributionHandler::start() {
    if (newSession) connect();
}

void AttributionHandler::onApplicationPause(bool paused) {
    if (!paused) connect();
}

void AttributionHandler::connect() {
    InstallAttribution* sdk = Services::attribution();
    if (!sdk || API_KEY.empty()) return;
    // The client is asked for by its key anew each time, as the SDK wants.
    if (AttributionClient* client = sdk->client(API_KEY)) client->connect();
}

} // namespace vl
