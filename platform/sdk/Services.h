#pragma once

// The outside services the game talks to, chosen once by the app (desktop
// implementations, or fakes in tests). Every pointer is always usable: without a
// choice a quiet stand-in answers (an in-memory store, analytics that drop events).

#include <string>

namespace vl {

class KeyValueStore;
class Analytics;
class GameService;
class ShareSheet;
class UrlOpener;
class AdsNetwork;
class LocalClock;
class SocialNetwork;
class InstallAttribution;
class PushClient;
class HttpClient;

struct Services {
    static KeyValueStore& prefs();
    static Analytics& analytics();
    static GameService* gameService(); // may be null: no game service
    static ShareSheet* shareSheet();   // may be null: nothing to share with
    static UrlOpener* urlOpener();     // may be null: no address is opened
    static AdsNetwork* ads();          // may be null: no advertisements
    static HttpClient* http();         // may be null: no network
    static const LocalClock& localClock();
    static SocialNetwork* social();           // may be null: no social network
    static InstallAttribution* attribution(); // may be null: no attribution
    static PushClient* push();                // may be null: no push notifications
    // The temporary cache folder (files that may be thrown away); empty: none.
    static const std::string& cacheDirectory();

    static void setPrefs(KeyValueStore* store);
    static void setAnalytics(Analytics* analytics);
    static void setGameService(GameService* service);
    static void setShareSheet(ShareSheet* sheet);
    static void setUrlOpener(UrlOpener* opener);
    static void setAds(AdsNetwork* ads);
    static void setHttp(HttpClient* http);
    static void setLocalClock(const LocalClock* clock); // null: the system clock
    static void setSocial(SocialNetwork* social);
    static void setAttribution(InstallAttribution* attribution);
    static void setPush(PushClient* push);
    static void setCacheDirectory(std::string dir);
};

} // namespace vl
