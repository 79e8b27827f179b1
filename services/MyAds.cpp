/*
 * Holds one shared interstitial, which awake first requests and showAndRenew replaces on each
 * call; active_ supplies the unit identifier and must be set for a request to be made.
 */
#include "services/MyAds.h"

#include "platform/sdk/Ads.h"
#include "platform/sdk/Services.h"

namespace vl {

std::unique_ptr<Interstitial> MyAds::interstitial;
MyAds* MyAds::active_ = nullptr;

void MyAds::awake() {
    AdsNetwork* network = Services::ads();
    if (!network) return;
    active_ = this;
    network->start(applicationId);
    requestNew();
}

void MyAds::onDestroy() {
    // Only the component that last took active_ clears the shared state, so removing an older one
    // leaves it intact.
    if (active_ != this) return;
    active_ = nullptr;
    interstitial.reset();
}

void MyAds::requestNew() {
    AdsNetwork* network = Services::ads();
    if (!network || !active_) return;
    interstitial = network->createInterstitial(active_->interstitialUnitId);
    interstitial->load();
}

void MyAds::showAndRenew() {
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
        interstitial->destroy();
    }
    requestNew();
}

} // namespace vl
