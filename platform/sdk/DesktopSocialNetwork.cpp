/*
 * Turns requests into answers one poll() later. init() and the two link requests only push a
 * callback onto a queue; poll() swaps both queues aside, marks the network initialised, then runs
 * the init callbacks before the link ones, each behind runGuarded(). App events bypass the queues
 * and reach the analytics sink at once.
 */
#include "platform/sdk/DesktopSocialNetwork.h"

#include <exception>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"

namespace vl {

namespace {
template <typename F> void runGuarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::error(std::string("social network callback failed: ") + e.what());
    } catch (...) {
        Log::error("social network callback failed");
    }
}
} // namespace

DesktopSocialNetwork::DesktopSocialNetwork(std::string launchLink) : launchLink_(std::move(launchLink)) {}

void DesktopSocialNetwork::init(InitCallback onInitComplete) {
    initAsked_ = true;
    inits_.push_back(std::move(onInitComplete));
}

void DesktopSocialNetwork::getAppLink(LinkCallback callback) { links_.push_back(std::move(callback)); }

void DesktopSocialNetwork::fetchDeferredAppLinkData(LinkCallback callback) {
    links_.push_back(std::move(callback));
}

void DesktopSocialNetwork::logAppEvent(const std::string& name, std::optional<float> valueToSum,
                                       const AppEventParameters&) {
    // Tests whether a value was given, so a value of 0 is still sent as one.
    if (valueToSum)
        Services::analytics().designEvent(name, *valueToSum);
    else
        Services::analytics().designEvent(name);
}

void DesktopSocialNetwork::poll() {
    if (inits_.empty() && links_.empty()) return;
    // The swapped-in vectors were cleared by the last poll(), so the queues start empty again.
    // Looping over the queues themselves would break when a callback pushes to them.
    initsNow_.swap(inits_);
    linksNow_.swap(links_);
    // Set before the callbacks run, so one that asks isInitialized() gets true.
    if (initAsked_) initialized_ = true;
    for (InitCallback& callback : initsNow_) {
        if (callback) runGuarded(callback);
    }
    const AppLinkResult result{launchLink_};
    for (LinkCallback& callback : linksNow_) {
        if (callback) runGuarded([&] { callback(result); });
    }
    initsNow_.clear();
    linksNow_.clear();
}

} // namespace vl
