#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vl {

// A platform game service: player sign-in, leaderboards, achievements.
//
// Requests return at once. Each one's outcome arrives later, from poll(),
// which the app calls once per frame on the main thread; a callback is never
// run inside the call that made the request. Requests are carried out in the
// order they were made, so a score reported right after authenticate() sees
// the sign-in. A callback may be empty; a callback that makes a new request
// gets that outcome on a later poll().
class GameService {
public:
    using Done = std::function<void(bool ok)>;

    virtual ~GameService() = default;

    virtual bool isAuthenticated() const = 0;
    virtual void authenticate(Done done) = 0;
    // Fails (false) when the player is not signed in.
    virtual void reportScore(std::string_view leaderboardId, int64_t value, Done done) = 0;
    // `percent` in [0, 100]; fails when the player is not signed in.
    virtual void reportProgress(std::string_view achievementId, double percent, Done done) = 0;
    // The match record file of a finished match, for a service that ranks only what it
    // has replayed. True once the service holds it (queued to be sent); false when it
    // takes no records or refuses this one.
    virtual void submitMatch(std::string recordBytes, Done done) = 0;
    virtual void showLeaderboardUI() = 0;
    virtual void showAchievementsUI() = 0;
    virtual void poll() = 0;
};

} // namespace vl
