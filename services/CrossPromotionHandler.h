#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/render/Image.h"
#include "platform/store/KeyValueStore.h"
#include "services/CrossPromotionRecords.h"
#include "services/CrossPromotionResult.h"

namespace vl {

// Asks the maker's cross-promotion service which of its apps to show in the menu,
// each time the session count changes; gets that app's icon from the stored
// preferences or by download; announces the promotion with its icon. Reports clicks
// on it before opening the promoted address. Every payload is a JSON record
// encrypted with the payload cipher (Security.h) in a one-member envelope.
//
// Off, and saying so once in the log, while the deployment gives no key or no
// service address: no request is ever made and no promotion arrives.
class CrossPromotionHandler : public Behaviour<CrossPromotionHandler> {
public:
    using CrossPromotionEvent = Event<const CrossPromotionResult&>;
    // The icon, and the copy of it the button draws (both null when there is none).
    using IconCallback = std::function<void(std::shared_ptr<const Image>, std::shared_ptr<const Image>)>;

    static constexpr float FETCH_TIME_OUT = 5; // seconds of frame time
    static constexpr float CLICK_TIME_OUT = 5; // the button's report
    // The icon download is bounded too: a server that stalls on the icon must not keep
    // the fetch waiting for ever. Ten seconds of frame time, twice the fetch's, for a
    // larger answer; then the fetch ends without a promotion, as on any icon failure.
    static constexpr float ICON_TIME_OUT = 10;
    static constexpr int MAX_ICON_SIDE = 1024; // pixels: app icons are 512 or 1024
    static constexpr std::size_t MAX_ICON_BYTES = 1 << 20;
    // The Base64 of the PNG of any 1024 x 1024 icon, noise included (about 5.6 MB).
    static constexpr std::size_t MAX_CACHED_ICON_TEXT = 6 << 20;
    // Icons kept in the stored preferences: the current promotion's and the one before.
    static constexpr std::size_t MAX_CACHED_ICONS = 2;

    // Raised once per fetch that ends with an icon.
    static CrossPromotionEvent OnCrossPromotionSuccess;
    // Deployment settings, set by the app before the scene starts: the service's base
    // address (scheme and host, no trailing slash) and this app's identifier.
    static std::string crossPromotionURL;
    static std::string appIdentifier;
    // Headers of both service calls; the handler adds its one entry at creation.
    static std::map<std::string, std::string> headers;

    [[nodiscard]] static bool CrosspromoLoaded() { return crosspromoLoaded; }
    [[nodiscard]] static const std::optional<CrossPromotionResult>& Result() { return result; }
    // A key text and a base address are set.
    [[nodiscard]] static bool isConfigured();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    void CrossPromotionSuccess(const CrossPromotionResult& promotion);
    void Handle_OnSessionCountChanged();
    // The fetch, run on the handler; `timeOut` in seconds of frame time.
    Routine DataFromServer(float timeOut);
    [[nodiscard]] bool isFetching() const { return isRoutineRunning(fetch_); }

    // Delivers the icon for `url` to `callback` (nothing when it cannot be had): from
    // the stored preferences when this app, file stem and version are cached, otherwise
    // downloaded, checked, and cached. Decoding and encoding run on the worker thread,
    // so the icon arrives some frames later and no frame waits for it.
    static Routine DownloadImageOrLoadFromCache(std::string url, std::string bundleId, std::int32_t version,
                                                IconCallback callback);
    // Reports a click, then opens `url` once: when the report completes, or on the
    // first frame after `timeOut` seconds of frame time, whichever comes first.
    static Routine SendClickToServer(std::string url, std::string appBundleId, float timeOut);

    // The icon's key in the stored preferences: bundleId-stem-version, the stem being
    // the last path segment of the address without its extension.
    [[nodiscard]] static std::string iconCacheKey(std::string_view bundleId, std::string_view imageUrl,
                                                  std::int32_t version);
    // A key of the icon cache: text, "-", text, "-", a decimal version.
    [[nodiscard]] static bool isIconCacheKey(std::string_view key);
    // The cached icons other than `kept` beyond the newest `keep`, oldest first.
    [[nodiscard]] static std::vector<std::string> staleIcons(const KeyValueStore& prefs, std::size_t keep,
                                                             std::string_view kept = {});
    // The request records, with this device's values.
    [[nodiscard]] static CrossPromotionGetData getData();
    [[nodiscard]] static CrossPromotionPostData postData(std::string appBundleId);

private:
    static bool crosspromoLoaded;
    static std::optional<CrossPromotionResult> result;
    static std::string currentIconKey; // the icon shown last in this run
    Event<>::Token sessionToken_ = 0;
    RoutineHandle fetch_;
};

} // namespace vl
