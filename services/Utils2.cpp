#include "services/Utils2.h"

#include "base/PrefKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Math.h"
#include "platform/engine/Scene.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/UrlOpener.h"
#include "platform/store/KeyValueStore.h"

namespace vl {

Utils2* Utils2::instance = nullptr;
Utils2::SessionEvent Utils2::OnSessionCountChanged;
std::string Utils2::storePageURL;
std::string Utils2::storePageURLRate;

int Utils2::SessionCount() const { return Services::prefs().getInt(PrefKeys::AppSessionCount); }

void Utils2::setSessionCount(int count) {
    Services::prefs().setInt(PrefKeys::AppSessionCount, count);
    OnSessionCountChanged.raise();
}

void Utils2::awake() {
    if (instance != nullptr && instance != this) {
        scene()->destroy(gameObject());
        return;
    }
    instance = this;
}

void Utils2::onDestroy() {
    if (instance == this) instance = nullptr;
}

void Utils2::start() {
    if (instance != this) return; // a duplicate on its way out
    storePageURL = settings.storeWebPrefix;
    storePageURLRate = settings.storeAppPrefix;
    if (newSession) setSessionCount(addSaturated(SessionCount(), 1));
}

void Utils2::onApplicationPause(bool paused) {
    if (instance != this) return;
    const double now = Services::localClock().nowSeconds();
    if (paused) {
        pauseTime = now;
        leftApp = true;
        return;
    }
    // A clock set back gives a negative absence, which counts nothing.
    if (now - pauseTime >= SESSION_GAP_SECONDS) {
        setSessionCount(addSaturated(SessionCount(), 1));
        leftApp = false;
    }
}

void Utils2::OpenFacebookPage() {
    if (facebookPageOpening) return;
    startRoutine(OpenFacebookPageRoutine());
}

Routine Utils2::OpenFacebookPageRoutine() {
    facebookPageOpening = true;
    openSocialPage();
    co_await waitSeconds(1);
    // Still in front after a second: the first opening did not take the user out, so try once more.
    if (leftApp)
        leftApp = false;
    else
        openSocialPage();
    facebookPageOpening = false;
}

void Utils2::openSocialPage() {
    UrlOpener* opener = Services::urlOpener();
    if (!opener) return;
    if (settings.socialPageAddress.empty()) {
        // Once a launch: the routine asks twice a press, and a player may press often.
        if (!toldNoSocialPage_) Log::info("like button opens nothing: no social page is set up");
        toldNoSocialPage_ = true;
        return;
    }
    opener->open(settings.socialPageAddress);
}

std::string Utils2::storePageAddress() const {
    if (storePageURL.empty() || settings.appIdentifier.empty()) return {};
    return storePageURL + settings.appIdentifier;
}

} // namespace vl
