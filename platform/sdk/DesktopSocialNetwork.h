#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/sdk/SocialNetwork.h"

namespace vl {

// The social network on the desktop, where there is no such SDK: initialisation
// completes on the next frame, activations are counted, and the app link (and the
// deferred one: on the desktop the link that opened the game is the only one there is)
// is the address the game was started with. App events go to the game's analytics
// sink as design events with their value; the sink has no place for the parameters.
//
// Answers are queued and handed out by poll(), which the app calls once a frame on the
// main thread, so every callback comes on a later frame than its request, as on a phone.
class DesktopSocialNetwork final : public SocialNetwork {
public:
    // `launchLink`: checked with appLinkRefusal(), or empty when the game was not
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
