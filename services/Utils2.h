#pragma once

#include <limits>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace vl {

// Counts the app's sessions (one at launch, one more at every return after at least
// 60 s in the background) and announces each change; holds the store page prefixes;
// opens the maker's social page for the menu's like action.
class Utils2 : public Behaviour<Utils2> {
public:
    using SessionEvent = Event<>;
    static constexpr double SESSION_GAP_SECONDS = 60.0;

    static Utils2* instance;
    // Raised after every write of the session count.
    static SessionEvent OnSessionCountChanged;
    static std::string storePageURL;
    static std::string storePageURLRate;

    // Deployment settings, set by the app before the scene starts. An empty social page
    // address leaves the like action without a page to open; an empty app identifier
    // leaves the store page unknown.
    struct Settings {
        std::string socialPageAddress;
        std::string storeWebPrefix;
        std::string storeAppPrefix;
        std::string appIdentifier;
    };
    Settings settings;
    // False for a scene that goes on with the app's session (a changed arena): it counts none.
    bool newSession = true;

    // Local date and time of the last pause; before the first, the earliest there is.
    double pauseTime = std::numeric_limits<double>::lowest();
    bool leftApp = false;
    bool facebookPageOpening = false;

    [[nodiscard]] int SessionCount() const;
    [[nodiscard]] static const std::string& StorePageURL() { return storePageURL; }
    [[nodiscard]] static const std::string& StorePageURLRate() { return storePageURLRate; }
    [[nodiscard]] bool hasSocialPage() const { return !settings.socialPageAddress.empty(); }
    // The game's page in the store's web site; empty when the prefix or the app's
    // identifier is not set up.
    [[nodiscard]] std::string storePageAddress() const;

    void awake() override;
    void start() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

    void OpenFacebookPage();
    // The follow button's page; the game has none to open.
    void OpenTwitterPage() {}
    Routine OpenFacebookPageRoutine();

private:
    void setSessionCount(int count);
    void openSocialPage();

    bool toldNoSocialPage_ = false;
};

} // namespace vl
