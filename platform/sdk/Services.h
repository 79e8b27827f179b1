#pragma once

// The outside services the game talks to, chosen once by the app (desktop
// implementations, or fakes in tests). Every pointer is always usable: without a
// choice a quiet stand-in answers (an in-memory store, analytics that drop events).

namespace vl {

class KeyValueStore;
class Analytics;
class GameService;

struct Services {
    static KeyValueStore& prefs();
    static Analytics& analytics();
    static GameService* gameService(); // may be null: no game service

    static void setPrefs(KeyValueStore* store);
    static void setAnalytics(Analytics* analytics);
    static void setGameService(GameService* service);
};

} // namespace vl
