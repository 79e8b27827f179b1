#pragma once

#include <string>

namespace vl {

// Deployment settings: identifiers and addresses of outside services. They come from
// <data dir>/settings.json and the environment (which wins), never from the source,
// and are never written to the log.
struct DeploymentSettings {
    std::string scoreLeaderboardId = "vorlance.score";
    std::string surviveTimeLeaderboardId = "vorlance.survive_time";
    std::string killCountLeaderboardId = "vorlance.kill_count";
    // The install-attribution account's key ("attributionKey", VORLANCE_ATTRIBUTION_KEY):
    // 32 upper-case letters and digits. Empty: no attribution.
    std::string attributionKey;

    // The maker's page on the social network; empty: the like button has no page to open.
    std::string socialPageAddress;
    // The store's details page as a web address and as a store-app link; the app's
    // identifier appended completes either.
    std::string storeWebPrefix = "https://play.google.com/store/apps/details?id=";
    std::string storeAppPrefix = "market://details?id=";
    // The game's identifier in the store and towards the cross-promotion service; empty:
    // the rate button has no page to open, and promotions are asked for as "org.vorlance.game".
    std::string appIdentifier;

    // The advertising account. On the desktop the network is the game's own card, and
    // an advertisement takes `adLoadSeconds` of game time to load.
    std::string adsApplicationId = "vorlance-desktop";
    std::string adsInterstitialUnitId = "vorlance-desktop-interstitial";
    double adLoadSeconds = 2;
    bool adsEnabled = true;
    static constexpr double MAX_AD_LOAD_SECONDS = 600;

    // The cross-promotion service: its base address (http or https, no trailing slash)
    // and the payload cipher's key text (32 letters and digits). Without an address and
    // a key the cross-promotion is off.
    std::string crossPromotionURL;
    std::string crossPromotionKey;
    // The authorities the service's https certificates are checked against, as an
    // absolute path to a PEM file ("crossPromotionCertificates",
    // VORLANCE_CROSS_PROMOTION_CERTIFICATES); empty: the system's.
    std::string crossPromotionCertificates;

    // The game's own online service ("gameServiceURL", VORLANCE_GAME_SERVICE_URL): its
    // base address, http or https, no trailing slash. Empty: the local game service.
    std::string gameServiceURL;

    // A missing file leaves the defaults; a bad one is ignored as a whole, and
    // `error` says what was refused while the settings returned stay usable.
    [[nodiscard]] static DeploymentSettings load(const std::string& dataDir, std::string& error);
    // One settings.json text over the defaults, without the environment.
    [[nodiscard]] static DeploymentSettings parse(const std::string& text, std::string& error);
};

} // namespace vl
