#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace vl {

class GameManager;
class KeyValueStore;
class UIText;

// The day's bests on the records screen, beside the all-time ones: the best kills,
// score and time of the daily arena on the day it was last played. A daily scene adds
// its match's records to them at the game over (the all-time ones take it as any
// match's) and offers no bigger start then: a head start is not the day's arena.
class DailyRecords : public Behaviour<DailyRecords> {
public:
    // The scene's day ("YYYY-MM-DD"); empty: the open arena, which shows today's bests.
    std::string date;
    GameManager* match = nullptr;
    UIText* killText = nullptr;
    UIText* scoreText = nullptr;
    UIText* timeText = nullptr;

    struct Bests {
        int kills = 0, score = 0, seconds = 0;
    };
    // The bests stored for `day`: zeros for another day, and for stored values that
    // are not a day's (a date not written as one, a negative best).
    [[nodiscard]] static Bests of(const KeyValueStore& prefs, const std::string& day);
    // One daily match of `day` into the day's bests; another day's are dropped first.
    static void add(KeyValueStore& prefs, const std::string& day, const Bests& match);

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override { onDisable(); }
    void remapReferences(const ReferenceMap& map) override;

private:
    void show();
    void matchEnded();
    Event<>::Token token_ = 0;
    bool subscribed_ = false;
};

} // namespace vl
