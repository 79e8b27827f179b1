#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/sdk/SocialNetwork.h"

namespace vl {

// Starts the social network's SDK, reports every activation of the app to it, and
// turns an arrival through an app link or a deferred app link into a design event.
// Without a social network it does nothing.
class FacebookAnalytic : public Behaviour<FacebookAnalytic> {
public:
    // An initialisation this component asked for has not completed yet: resumes wait
    // for it rather than starting a second one.
    bool initCalled = false;
    // False for a scene that goes on with the app's session (a changed arena): the app was
    // activated already, unless the first initialisation has not completed yet.
    bool newSession = true;

    void awake() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

    // Passes an app event to the social network unchanged.
    void LogEvent(const std::string& eventName, std::optional<float> valToSum,
                  const AppEventParameters& parameters);

private:
    void initialise(SocialNetwork& social);
    void ActivateFacebook();
    static void GetAppLinkCallback(const AppLinkResult& result);
    static void DeepLinkCallback(const AppLinkResult& result);
    // Completions arrive on later frames; they check this token so a removed
    // component is never touched.
    std::shared_ptr<int> alive_;
};

} // namespace vl
