/*
 * Limits app links to the app's own scheme, and records social network calls for tests in the
 * order made. Start-up callbacks are held until completeInit(), while link requests are answered
 * before they return, even if start-up has not completed.
 */
#include <algorithm>
#include <span>

#include "platform/sdk/SocialNetwork.h"
#include "platform/sdk/UrlOpener.h"

namespace vl {

bool appLinkAllowed(std::string_view address, std::string& error) {
    // An empty address passes here, leaving the answer to mayOpen().
    if (!address.empty() && !address.starts_with(APP_LINK_SCHEME)) {
        error = "not a vorlance: address";
        return false;
    }
    const std::string_view schemes[] = {APP_LINK_SCHEME};
    return mayOpen(address, schemes, error);
}

void RecordingSocialNetwork::init(InitCallback onInitComplete) {
    calls.push_back("init");
    pendingInits_.push_back(std::move(onInitComplete));
}

void RecordingSocialNetwork::getAppLink(LinkCallback callback) {
    calls.push_back("getAppLink");
    if (callback) callback(AppLinkResult{appLink});
}

void RecordingSocialNetwork::fetchDeferredAppLinkData(LinkCallback callback) {
    calls.push_back("fetchDeferredAppLinkData");
    if (callback) callback(AppLinkResult{deferredLink});
}

void RecordingSocialNetwork::logAppEvent(const std::string& name, std::optional<float> valueToSum,
                                         const AppEventParameters& parameters) {
    calls.push_back("logAppEvent " + name);
    appEvents.push_back({name, valueToSum, parameters});
}

void RecordingSocialNetwork::completeInit() {
    initialized = true;
    std::vector<InitCallback> done;
    // Emptied before the calls, so a callback that calls init() again queues for the next
    // completeInit() instead of growing the vector being walked.
    done.swap(pendingInits_);
    for (InitCallback& callback : done) {
        if (callback) callback();
    }
}

std::size_t RecordingSocialNetwork::count(std::string_view call) const {
    // Whole entries must match: "logAppEvent x" is not counted under "logAppEvent".
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

} // namespace vl
