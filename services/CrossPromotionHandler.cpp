#include "services/CrossPromotionHandler.h"

#include "platform/engine/BackgroundTask.h"
#include "platform/engine/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/render/Capture.h"
#include "platform/render/IconDecoder.h"
#include "platform/sdk/DeviceInfo.h"
#include "platform/sdk/Services.h"
#include "platform/sdk/UrlOpener.h"
#include "platform/store/KeyValueStore.h"
#include "services/CrossPromotionButton.h"
#include "services/Security.h"
#include "services/Utils2.h"

namespace vl {

CrossPromotionHandler::CrossPromotionEvent CrossPromotionHandler::OnCrossPromotionSuccess;
std::string CrossPromotionHandler::crossPromotionURL;
std::string CrossPromotionHandler::appIdentifier;
std::map<std::string, std::string> CrossPromotionHandler::headers;
bool CrossPromotionHandler::crosspromoLoaded = false;
std::optional<CrossPromotionResult> CrossPromotionHandler::result;
std::string CrossPromotionHandler::currentIconKey;

namespace {

// The component a routine runs on, for the frame time inside a class-level routine.
struct ThisRoutinesOwner {
    Component* owner = nullptr;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) noexcept {
        owner = h.promise().owner;
        return false; // carry on at once
    }
    Component* await_resume() const noexcept { return owner; }
};

float frameTime(const Component* owner) { return owner && owner->scene() ? owner->deltaTime() : 0.0f; }

// Beyond the frame-time limits above, each call has its own bounds in wall time and size.
HttpLimits fetchLimits() {
    HttpLimits l;
    l.totalTimeoutMs = 10000;
    l.maxResponseBytes = promo::MAX_TEXT_BYTES;
    return l;
}
HttpLimits iconLimits() {
    HttpLimits l;
    // Past the frame-time limit: a stalled icon ends by that limit, these only back it.
    l.totalTimeoutMs = 20000;
    l.lowSpeedSeconds = 15;
    l.maxResponseBytes = CrossPromotionHandler::MAX_ICON_BYTES;
    return l;
}
HttpLimits clickLimits() {
    HttpLimits l;
    l.totalTimeoutMs = 10000;
    l.maxResponseBytes = 16 * 1024;
    return l;
}

void warn(const std::string& why) { Log::warning("cross-promotion: " + why); }

// What the worker hands back: the icon, the button's copy of it, and for a download the
// text the store keeps; or why there is no icon.
struct PreparedIcon {
    std::shared_ptr<const Image> icon, shown;
    std::string cacheText;
    std::string why;
};

void prepareShown(PreparedIcon& p) {
    p.shown = std::make_shared<const Image>(roundedIcon(*p.icon, CrossPromotionButton::ICON_PIXELS));
}

// A cached icon is checked as a downloaded one is: Base64, then the picture gate.
PreparedIcon cachedIcon(const std::string& text) {
    PreparedIcon p;
    if (text.size() > CrossPromotionHandler::MAX_CACHED_ICON_TEXT) {
        p.why = "the cached icon is too large";
        return p;
    }
    const auto bytes = Security::tryFromBase64(text);
    if (!bytes) {
        p.why = "the cached icon is not Base64";
        return p;
    }
    auto icon = decodeIcon(*bytes, CrossPromotionHandler::MAX_ICON_SIDE, p.why);
    if (!icon) return p;
    p.icon = std::make_shared<const Image>(std::move(*icon));
    prepareShown(p);
    return p;
}

PreparedIcon downloadedIcon(const std::string& body) {
    PreparedIcon p;
    auto icon = decodeIcon({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()},
                           CrossPromotionHandler::MAX_ICON_SIDE, p.why);
    if (!icon) return p;
    p.icon = std::make_shared<const Image>(std::move(*icon));
    // Kept as PNG whatever came: the cache is read back by one decoder.
    const std::vector<std::uint8_t> png = encodePng(*p.icon);
    if (!png.empty()) p.cacheText = Security::toBase64(png);
    if (p.cacheText.size() > CrossPromotionHandler::MAX_CACHED_ICON_TEXT) p.cacheText.clear();
    prepareShown(p);
    return p;
}

// The icon goes out with the button's copy made beside it.
void deliver(PreparedIcon&& p, const CrossPromotionHandler::IconCallback& callback) {
    callback(std::move(p.icon), std::move(p.shown));
}

} // namespace

bool CrossPromotionHandler::isConfigured() { return Security::hasSecret() && !crossPromotionURL.empty(); }

std::string CrossPromotionHandler::iconCacheKey(std::string_view bundleId, std::string_view imageUrl,
                                                std::int32_t version) {
    std::string_view segment = imageUrl;
    if (const auto slash = segment.rfind('/'); slash != std::string_view::npos)
        segment.remove_prefix(slash + 1);
    if (const auto dot = segment.rfind('.'); dot != std::string_view::npos) segment = segment.substr(0, dot);
    std::string key(bundleId);
    key += '-';
    key += segment;
    key += '-';
    key += std::to_string(version);
    return key;
}

bool CrossPromotionHandler::isIconCacheKey(std::string_view key) {
    std::size_t end = key.size();
    std::size_t digits = 0;
    while (digits < end && key[end - 1 - digits] >= '0' && key[end - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 10) return false;
    std::size_t dash = end - digits; // the separator before the version, or a minus sign
    if (dash >= 2 && key[dash - 1] == '-' && key[dash - 2] == '-') --dash;
    if (dash == 0 || key[dash - 1] != '-') return false;
    const std::string_view head = key.substr(0, dash - 1); // bundle, "-", stem
    const auto sep = head.find('-');
    return sep != std::string_view::npos && sep > 0;
}

std::vector<std::string> CrossPromotionHandler::staleIcons(const KeyValueStore& prefs, std::size_t keep,
                                                           std::string_view kept) {
    std::vector<std::string> icons;
    for (std::string& k : prefs.keys())
        if (isIconCacheKey(k) && k != kept) icons.push_back(std::move(k));
    const std::size_t room = keep - (kept.empty() || !prefs.hasKey(kept) ? 0 : 1);
    if (icons.size() <= room) return {};
    icons.resize(icons.size() - room);
    return icons;
}

CrossPromotionGetData CrossPromotionHandler::getData() {
    CrossPromotionGetData d;
    d.udid = DeviceInfo::uniqueIdentifier(Services::prefs());
    d.os = DeviceInfo::platformName();
    d.bundleId = appIdentifier;
    d.sessionId = Utils2::instance ? Utils2::instance->SessionCount() : 0;
    return d;
}

CrossPromotionPostData CrossPromotionHandler::postData(std::string appBundleId) {
    const CrossPromotionGetData g = getData();
    return {g.udid, g.os, g.bundleId, g.sessionId, "click", std::move(appBundleId)};
}

void CrossPromotionHandler::awake() {
    headers["Content-Type"] = "application/json";
    // A store from before the cache was bounded, or one a service filled: the newest
    // icons stay, the rest go (on the store's worker: the start does not wait for it).
    KeyValueStore& prefs = Services::prefs();
    if (std::vector<std::string> stale = staleIcons(prefs, MAX_CACHED_ICONS); !stale.empty()) {
        Log::info("cross-promotion: " + std::to_string(stale.size()) + " older cached icons removed");
        prefs.replaceAside({}, {}, stale);
    }
    static bool saidOff = false;
    if (!isConfigured() && !saidOff) {
        saidOff = true;
        Log::info(Security::hasSecret() ? "cross-promotion is off: no service address is set"
                                        : "cross-promotion is off: no key is set");
    }
}

void CrossPromotionHandler::onEnable() {
    sessionToken_ = Utils2::OnSessionCountChanged.subscribe([this] { Handle_OnSessionCountChanged(); });
}

void CrossPromotionHandler::onDisable() {
    Utils2::OnSessionCountChanged.unsubscribe(sessionToken_);
    sessionToken_ = 0;
}

// A scene torn down destroys its objects without disabling them first.
void CrossPromotionHandler::onDestroy() { onDisable(); }

void CrossPromotionHandler::CrossPromotionSuccess(const CrossPromotionResult& promotion) {
    OnCrossPromotionSuccess.raise(promotion);
}

void CrossPromotionHandler::Handle_OnSessionCountChanged() {
    // The running fetch and the icon routine it waits for go together; their
    // requests are dropped unread.
    stopAllRoutines();
    fetch_ = startRoutine(DataFromServer(FETCH_TIME_OUT));
}

Routine CrossPromotionHandler::DataFromServer(float timeOut) {
    crosspromoLoaded = false;
    result.reset();
    HttpClient* http = Services::http();
    if (!isConfigured() || !http) co_return;

    std::unique_ptr<HttpRequest> request;
    try {
        static const HttpLimits limits = fetchLimits();
        request = http->post(crossPromotionURL + "/api/ads", headers,
                             promo::requestBody(promo::toJson(getData())), &limits);
    } catch (const std::exception& e) { // the cipher refusing the key: cannot happen with a checked one
        warn(std::string("the request could not be made: ") + e.what());
        co_return;
    }
    float elapsed = 0;
    while (!request->isDone()) {
        elapsed += deltaTime();
        co_await nextFrame();
        // Checked before completion: an answer in the frame that passes the limit is late.
        if (elapsed > timeOut) co_return;
    }
    // A network or server error, or nothing said: the fetch ends quietly. A service
    // whose certificate is refused may be an impostor: that is worth a line.
    if (request->certificateRefused()) warn("the service's certificate was refused: " + request->error());
    if (!request->error().empty() || request->body().empty()) co_return;

    std::string why;
    const std::optional<std::string> plain = promo::openBody(request->body(), why);
    request.reset();
    std::optional<CrossPromotionServiceResult> service;
    if (plain) service = promo::readServiceResult(*plain, why);
    if (!service) {
        warn(why);
        co_return;
    }
    // The icon routine runs on this handler, so a session change stops both. Named
    // locals rather than temporaries in the awaited expression: GCC 12 has destroyed
    // such a temporary callable twice.
    const CrossPromotionServiceResult promotion = *service;
    IconCallback onIcon = [this, promotion](std::shared_ptr<const Image> icon,
                                            std::shared_ptr<const Image> shown) {
        if (!icon) return;
        crosspromoLoaded = true;
        result.emplace(promotion.appName, promotion.appUrl, promotion.appBundleId, icon);
        result->shownIcon = shown;
        // Listeners get a record of their own, equal to the one held here.
        CrossPromotionResult heard(promotion.appName, promotion.appUrl, promotion.appBundleId,
                                   std::move(icon));
        heard.shownIcon = std::move(shown);
        CrossPromotionSuccess(heard);
    };
    Routine iconRoutine = DownloadImageOrLoadFromCache(promotion.imageUrl, promotion.appBundleId,
                                                       promotion.version, std::move(onIcon));
    co_await std::move(iconRoutine);
}

Routine CrossPromotionHandler::DownloadImageOrLoadFromCache(std::string url, std::string bundleId,
                                                            std::int32_t version, IconCallback callback) {
    Component* self = co_await ThisRoutinesOwner{};
    KeyValueStore& prefs = Services::prefs();
    const std::string key = iconCacheKey(bundleId, url, version);
    if (prefs.hasKey(key)) {
        // Even reading it back from the file is the worker's: a cached icon is megabytes.
        BackgroundTask<PreparedIcon> task([read = prefs.stringReader(key)] { return cachedIcon(read()); });
        while (!task.ready())
            co_await nextFrame();
        std::optional<PreparedIcon> ready = task.take();
        if (ready && ready->icon) {
            currentIconKey = key;
            deliver(std::move(*ready), callback);
            co_return;
        }
        warn((ready ? ready->why : std::string("the cached icon could not be read")) +
             "; it is downloaded again");
    }

    HttpClient* http = Services::http();
    if (!http) {
        callback(nullptr, nullptr);
        co_return;
    }
    static const HttpLimits limits = iconLimits();
    std::unique_ptr<HttpRequest> request = http->get(url, &limits);
    float elapsed = 0;
    while (!request->isDone()) {
        elapsed += frameTime(self);
        co_await nextFrame();
        if (elapsed > ICON_TIME_OUT) {
            request.reset();
            warn("the icon download timed out");
            callback(nullptr, nullptr);
            co_return;
        }
    }
    if (!request->error().empty()) {
        warn("icon: " + request->error());
        callback(nullptr, nullptr);
        co_return;
    }
    // Decoding, the PNG for the store and its Base64 are the worker's: the frames go on.
    BackgroundTask<PreparedIcon> task([body = request->body()] { return downloadedIcon(body); });
    request.reset();
    while (!task.ready())
        co_await nextFrame();
    std::optional<PreparedIcon> ready = task.take();
    if (!ready || !ready->icon) {
        warn("icon: " + (ready ? ready->why : std::string("the picture could not be decoded")));
        callback(nullptr, nullptr);
        co_return;
    }
    if (!ready->cacheText.empty()) {
        // The new icon and the one shown before it stay; older ones leave in the same
        // transaction, written off the frame.
        std::string previous = prefs.hasKey(currentIconKey) ? currentIconKey : std::string();
        std::vector<std::string> stale;
        for (std::string& k : staleIcons(prefs, MAX_CACHED_ICONS - 1, previous))
            if (k != key) stale.push_back(std::move(k));
        prefs.replaceAside(key, std::move(ready->cacheText), stale);
    }
    currentIconKey = key;
    deliver(std::move(*ready), callback);
}

Routine CrossPromotionHandler::SendClickToServer(std::string url, std::string appBundleId, float timeOut) {
    Component* self = co_await ThisRoutinesOwner{};
    std::unique_ptr<HttpRequest> request;
    HttpClient* http = Services::http();
    if (isConfigured() && http) {
        try {
            static const HttpLimits limits = clickLimits();
            request = http->post(crossPromotionURL + "/api/action", headers,
                                 promo::requestBody(promo::toJson(postData(appBundleId))), &limits);
        } catch (const std::exception& e) {
            warn(std::string("the click report could not be made: ") + e.what());
        }
    }
    float elapsed = 0;
    while (request && !request->isDone()) {
        elapsed += frameTime(self);
        co_await nextFrame();
        if (elapsed > timeOut) break;
    }
    // What the service answered, if anything, does not matter: the address opens once.
    if (request && request->isDone() && request->certificateRefused())
        warn("the service's certificate was refused: " + request->error());
    request.reset();
    if (UrlOpener* opener = Services::urlOpener()) opener->open(url);
}

} // namespace vl
