#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace vl {

// Starts the install-attribution client with the app's key and lets it report every
// start and every return from the background, however short the absence. Without a
// key or an attribution SDK it does nothing.
class AttributionHandler : public Behaviour<AttributionHandler> {
public:
    // The key of the app's account at the attribution service: a deployment setting,
    // set by the app before the scene starts, never logged.
    std::string API_KEY;
    // False for a scene that goes on with the app's session (a changed arena): no start to report.
    bool newSession = true;

    void start() override;
    void onApplicationPause(bool paused) override;

private:
    void connect();
};

} // namespace vl
