#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vl {

// The game's own link scheme: a desktop URL handler starts the game with
// `vorlance --open-url vorlance:...` (packaging/vorlance.desktop registers it).
inline constexpr std::string_view APP_LINK_SCHEME = "vorlance:";

// Whether an address may be taken as the link the game was opened with; `error` says
// why not. The checks of mayOpen() with only the game's own scheme.
[[nodiscard]] bool appLinkAllowed(std::string_view address, std::string& error);

// What the social network answers to a request for the link that opened the app.
struct AppLinkResult {
    std::string url; // empty: the app was not opened through a link
};

// Named parameters of an app event.
using AppEventParameters = std::map<std::string, nlohmann::json>;

// The social network's SDK: activations, app links, app events. Callbacks come on the
// game's main thread, on a later frame than the call that asked for them.
class SocialNetwork {
public:
    using InitCallback = std::function<void()>;
    using LinkCallback = std::function<void(const AppLinkResult&)>;

    virtual ~SocialNetwork() = default;
    [[nodiscard]] virtual bool isInitialized() const = 0;
    virtual void init(InitCallback onInitComplete) = 0;
    virtual void activateApp() = 0;
    virtual void getAppLink(LinkCallback callback) = 0;
    virtual void fetchDeferredAppLinkData(LinkCallback callback) = 0;
    virtual void logAppEvent(const std::string& name, std::optional<float> valueToSum,
                             const AppEventParameters& parameters) = 0;
};

// Records every call, for tests. Initialisation completes when the test says so; the
// link requests are answered at once with the links the test set.
class RecordingSocialNetwork final : public SocialNetwork {
public:
    // "init", "activateApp", "getAppLink", "fetchDeferredAppLinkData", "logAppEvent NAME".
    std::vector<std::string> calls;
    bool initialized = false;
    std::string appLink;
    std::string deferredLink;
    struct AppEvent {
        std::string name;
        std::optional<float> valueToSum;
        AppEventParameters parameters;
    };
    std::vector<AppEvent> appEvents;

    [[nodiscard]] bool isInitialized() const override { return initialized; }
    void init(InitCallback onInitComplete) override;
    void activateApp() override { calls.push_back("activateApp"); }
    void getAppLink(LinkCallback callback) override;
    void fetchDeferredAppLinkData(LinkCallback callback) override;
    void logAppEvent(const std::string& name, std::optional<float> valueToSum,
                     const AppEventParameters& parameters) override;

    // Every initialisation asked for so far completes, in order.
    void completeInit();
    [[nodiscard]] std::size_t count(std::string_view call) const;

private:
    std::vector<InitCallback> pendingInits_;
};

} // namespace vl
