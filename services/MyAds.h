#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"

namespace vl {

class Interstitial;

// Starts the advertising network and keeps one interstitial loading for the bigger
// start, the game's only advertisement.
class MyAds : public Behaviour<MyAds> {
public:
    // The current interstitial, shared with the bigger start; null without a network.
    static std::unique_ptr<Interstitial> interstitial;

    // Identifiers of the advertising account: deployment settings, set by the app.
    std::string applicationId;
    std::string interstitialUnitId;

    void awake() override;
    void onDestroy() override;

    // The bigger start's part: shows a loaded advertisement and destroys it, then, shown
    // or not, puts a fresh one to load. An earlier one that never loaded is dropped.
    static void showAndRenew();

private:
    static void requestNew();
    static MyAds* active_;
};

} // namespace vl
