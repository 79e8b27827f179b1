#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/sdk/SocialNetwork.h"

namespace vl {

// The social network on the desktop, where there is no such SDK:
// - initialisation completes on the next frame; activations are counted;
// - the app link, deferred or not, is the address the game was started with;
// - app events go to the analytics as design events with their value, without parameters;
// - answers come from poll(), once a frame, a frame after their request, as on a phone.
class DesktopSocialNetwork final : public SocialNetwork {
public:
    // `launchLink`: checked with appLinkAllowed(), or empty when the game was not
    // opened through a link.
    explicit DesktopSocialNetwork(std::string launchLink);

    [[nodiscard]] bool isInitialized() const override { return initialized_; }
    void init(InitCallback onInitComplete) override;
    void activateApp() override { ++activations_; }
    void getAppLink(LinkCallback callback) override;
    void fetchDeferredAppLinkData(LinkCallback callback) override;
    void logAppEvent(const std::string& name, std::optional<float> valueToSum,
                     const AppEventParameters& parameters) override;

    // Hands out what earlier frames asked for. A callback that throws is logged and
    // dropped; the others still run.
    void poll();

    [[nodiscard]] int activations() const { return activations_; }
    // A link the game was opened with while it ran (checked like the launch link):
    // the answer to every later request.
    void openedWith(std::string link) { launchLink_ = std::move(link); }

private:
    std::string launchLink_;
    bool initialized_ = false;
    bool initAsked_ = false;
    int activations_ = 0;
    std::vector<InitCallback> inits_;
    std::vector<LinkCallback> links_;
    // Swapped with the queues while poll() runs, so requests made by a callback wait
    // for the next frame.
    std::vector<InitCallback> initsNow_;
    std::vector<LinkCallback> linksNow_;
};

} // namespace vl
