/*
 * Keeps one day's best results in the prefs and shows them on the records screen. The three bests
 * share a single stored date, so the first match of a new day replaces the whole set. When
 * OnGameEnd is raised, matchEnded() reads the last match's results from the prefs, merges them
 * through add() if the scene has a date, and show() then rereads the bests through of(). This
 * relies on the game over storing those results before it raises the event.
 */
#include "match/DailyRecords.h"

#include <algorithm>

#include "base/DailyArena.h"
#include "base/PrefKeys.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/LocalClock.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

namespace vl {

DailyRecords::Bests DailyRecords::of(const KeyValueStore& prefs, const std::string& day) {
    const std::string stored = prefs.getString(PrefKeys::DailyDate);
    if (stored != day || !DailyArena::isDate(stored)) return {};
    return {std::max(0, prefs.getInt(PrefKeys::DailyBestKill)),
            std::max(0, prefs.getInt(PrefKeys::DailyBestScore)),
            std::max(0, prefs.getInt(PrefKeys::DailyBestSurviveTime))};
}

void DailyRecords::add(KeyValueStore& prefs, const std::string& day, const Bests& match) {
    if (!DailyArena::isDate(day)) return;
    const Bests held = of(prefs, day);
    // The old bests must be read before this line: once the new date is written, of() would take
    // another day's values for this day's.
    if (prefs.getString(PrefKeys::DailyDate) != day) prefs.setString(PrefKeys::DailyDate, day);
    // Only a strictly better result is a new best, as with the all-time ones; a value
    // that was not the day's is written over.
    auto keep = [&](const char* key, int before, int now) {
        const int best = std::max(before, now);
        // With 9 left from another day, before is 0 and a match of 2 writes 2. The hasKey test
        // also stores a first best of 0.
        if (!prefs.hasKey(key) || prefs.getInt(key) != best) prefs.setInt(key, best);
    };
    keep(PrefKeys::DailyBestKill, held.kills, match.kills);
    keep(PrefKeys::DailyBestScore, held.score, match.score);
    keep(PrefKeys::DailyBestSurviveTime, held.seconds, match.seconds);
}

void DailyRecords::onEnable() {
    if (subscribed_) return;
    token_ = GameManager::OnGameEnd.subscribe([this] { matchEnded(); });
    subscribed_ = true;
}

void DailyRecords::onDisable() {
    if (!subscribed_) return;
    GameManager::OnGameEnd.unsubscribe(token_);
    subscribed_ = false;
}

void DailyRecords::start() { show(); }

void DailyRecords::remapReferences(const ReferenceMap& map) {
    map(match);
    map(killText);
    map(scoreText);
    map(timeText);
}

void DailyRecords::show() {
    const std::string day = date.empty() ? DailyArena::dateAt(Services::localClock().nowSeconds()) : date;
    const Bests b = of(Services::prefs(), day);
    if (killText) killText->text = std::to_string(b.kills);
    if (scoreText) scoreText->text = std::to_string(b.score);
    if (timeText) timeText->text = std::to_string(b.seconds) + "s";
}

void DailyRecords::matchEnded() {
    if (!date.empty()) {
        KeyValueStore& prefs = Services::prefs();
        // The game over has just stored the match's records as the last ones.
        add(prefs, date,
            {prefs.getInt(PrefKeys::LastKill), prefs.getInt(PrefKeys::LastScore),
             prefs.getInt(PrefKeys::LastSurviveTime)});
        // The game over may just have shown the bigger start, so the swap has to come after it.
        if (match && match->startBiggerArea && match->defaultPlayButton) {
            match->startBiggerArea->setActive(false);
            match->defaultPlayButton->setActive(true);
        }
    }
    show();
}

} // namespace vl
