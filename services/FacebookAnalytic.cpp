/*
 * Brings the social SDK to an activated state and turns its link answers into design events. Awake
 * and resume both end in ActivateFacebook, directly when the SDK is ready, otherwise through the
 * completion passed by initialise.
 */
#include "services/FacebookAnalytic.h"

#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"

namespace vl {

void FacebookAnalytic::awake() {
    // Must exist before initialise, which takes a weak reference to it; the number itself is not
    // used.
    alive_ = std::make_shared<int>(0);
    SocialNetwork* social = Services::social();
    if (!social) return;
    if (social->isInitialized()) {
        if (newSession) ActivateFacebook();
        return;
    }
    initialise(*social);
}

void FacebookAnalytic::onDestroy() { alive_.reset(); }

void FacebookAnalytic::onApplicationPause(bool paused) {
    SocialNetwork* social = Services::social();
    if (paused || !social) return;
    if (social->isInitialized()) {
        ActivateFacebook();
    } else if (!initCalled) {
        initialise(*social);
    }
    // Otherwise our own initialisation is still under way and will activate.
}

void FacebookAnalytic::initialise(SocialNetwork& social) {
    // Set before the call: if the completion ran inside init, setting it afterwards would leave it
    // true and block later attempts.
    initCalled = true;
    social.init([this, alive = std::weak_ptr<int>(alive_)] {
        // onDestroy expires the token, so `this` may be used only after this test.
        if (alive.expired()) return;
        ActivateFacebook();
        initCalled = false;
    });
}

void FacebookAnalytic::ActivateFacebook() {
    SocialNetwork* social = Services::social();
    if (!social) return;
    social->activateApp();
    // Both handlers are static and touch no member, so they need no token.
    social->getAppLink(&FacebookAnalytic::GetAppLinkCallback);
    social->fetchDeferredAppLinkData(&FacebookAnalytic::DeepLinkCallback);
}

void FacebookAnalytic::GetAppLinkCallback(const AppLinkResult& result) {
    if (!result.url.empty()) Services::analytics().designEvent("GetLinkCallback");
}

void FacebookAnalytic::DeepLinkCallback(const AppLinkResult& result) {
    if (!result.url.empty()) Services::analytics().designEvent("FromDeepLink");
}

void FacebookAnalytic::LogEvent(const std::string& eventName, std::optional<float> valToSum,
                                const AppEventParameters& parameters) {
    if (SocialNetwork* social = Services::social()) social->logAppEvent(eventName, valToSum, parameters);
}

} // namespace vl
