/*
 * Keeps one process-wide pointer per outside service, set by the app and read through static
 * getters. The pointers are not owned, so an installed object must stay alive until it is replaced
 * or reset to null. Preferences, analytics and the clock fall back to a built-in object when
 * nothing is set; the other services come back as null, which callers must check. Nothing here
 * locks.
 */
#include "platform/sdk/Services.h"

#include "platform/sdk/Analytics.h"
#include "platform/sdk/LocalClock.h"
#include "platform/store/MemoryStore.h"

namespace vl {

namespace {
class QuietAnalytics final : public Analytics {
public:
    void designEvent(std::string_view) override {}
    void designEvent(std::string_view, float) override {}
};

// Built on first use and shared by all callers; values written before setPrefs() stay here and are
// not moved to the store set later.
MemoryStore& fallbackStore() {
    static MemoryStore store;
    return store;
}
QuietAnalytics& fallbackAnalytics() {
    static QuietAnalytics analytics;
    return analytics;
}

KeyValueStore* gPrefs = nullptr;
Analytics* gAnalytics = nullptr;
GameService* gGameService = nullptr;
ShareSheet* gShareSheet = nullptr;
UrlOpener* gUrlOpener = nullptr;
AdsNetwork* gAds = nullptr;
HttpClient* gHttp = nullptr;
const LocalClock* gClock = nullptr;
SocialNetwork* gSocial = nullptr;
InstallAttribution* gAttribution = nullptr;
PushClient* gPush = nullptr;
const SystemClock systemClock;
// A function-local static is built on the first call, so other globals can use it while they are
// being set up.
std::string& cacheDir() {
    static std::string dir;
    return dir;
}
} // namespace

// The choice is made on each call, so a reference taken earlier still points at the old store
// after setPrefs().
KeyValueStore& Services::prefs() { return gPrefs ? *gPrefs : fallbackStore(); }
Analytics& Services::analytics() { return gAnalytics ? *gAnalytics : fallbackAnalytics(); }
GameService* Services::gameService() { return gGameService; }
ShareSheet* Services::shareSheet() { return gShareSheet; }
UrlOpener* Services::urlOpener() { return gUrlOpener; }
AdsNetwork* Services::ads() { return gAds; }
HttpClient* Services::http() { return gHttp; }
const LocalClock& Services::localClock() { return gClock ? *gClock : systemClock; }
const std::string& Services::cacheDirectory() { return cacheDir(); }
SocialNetwork* Services::social() { return gSocial; }
InstallAttribution* Services::attribution() { return gAttribution; }
PushClient* Services::push() { return gPush; }

void Services::setPrefs(KeyValueStore* store) { gPrefs = store; }
void Services::setAnalytics(Analytics* analytics) { gAnalytics = analytics; }
void Services::setGameService(GameService* service) { gGameService = service; }
void Services::setShareSheet(ShareSheet* sheet) { gShareSheet = sheet; }
void Services::setUrlOpener(UrlOpener* opener) { gUrlOpener = opener; }
void Services::setAds(AdsNetwork* ads) { gAds = ads; }
void Services::setHttp(HttpClient* http) { gHttp = http; }
void Services::setLocalClock(const LocalClock* clock) { gClock = clock; }
void Services::setCacheDirectory(std::string dir) { cacheDir() = std::move(dir); }
void Services::setSocial(SocialNetwork* social) { gSocial = social; }
void Services::setAttribution(InstallAttribution* attribution) { gAttribution = attribution; }
void Services::setPush(PushClient* push) { gPush = push; }

} // namespace vl
