#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/sdk/Ads.h"

namespace vl {

class AdCard;

// The desktop's advertising network: the game's own full-screen card stands in for
// a network's advertisement. A load completes `loadSeconds` after it was asked for
// on the clock it is given (the game's), so a bigger start right after launch finds
// nothing loaded and a later one finds an advertisement, as on a phone.
class DesktopAds final : public AdsNetwork {
public:
    using Clock = std::function<double()>;
    DesktopAds(Clock now, double loadSeconds);
    ~DesktopAds() override;

    // An empty application identifier leaves the network off: nothing ever loads.
    void start(const std::string& applicationId) override;
    [[nodiscard]] std::unique_ptr<Interstitial> createInterstitial(const std::string& unitId) override;

    // Where advertisements are shown; without one, a shown advertisement shows nothing.
    void setCard(AdCard* card);
    [[nodiscard]] int shownCount() const;

private:
    struct State;
    class Ad;
    // Shared with the advertisements, which may outlive the network in a static slot.
    std::shared_ptr<State> state_;
};

} // namespace vl
