/*
 * Turns spearings that involve the player into fading lines of text. The events subscribed to in
 * awake reach speared, which pushes an entry to the front of entries_; update ages the entries,
 * and show copies each to the text at the same index. Changes to entries_ are followed by show, as
 * nothing else draws them.
 */
#include "hud/KillFeed.h"

#include <algorithm>

#include "fighters/CollisionManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/UI.h"

namespace vl {

namespace {
constexpr size_t LINE_ROOM = 96; // "You speared " and the longest name, with room to spare
} // namespace

void KillFeed::awake() {
    for (Entry& e : entries_)
        e.text.reserve(LINE_ROOM);
    for (UIText* l : lines)
        if (l) l->text.reserve(LINE_ROOM);
    // The callbacks hold this object's pointer, so the tokens are kept for onDestroy to
    // unsubscribe.
    token_ = CollisionManager::OnSpeared.subscribe([this](Knight& v, Knight& k) { speared(v, k); });
    startToken_ = GameManager::OnGameStart.subscribe([this] { clear(); });
    show();
}

void KillFeed::onDestroy() {
    CollisionManager::OnSpeared.unsubscribe(token_);
    GameManager::OnGameStart.unsubscribe(startToken_);
}

void KillFeed::clear() {
    for (Entry& e : entries_) {
        e.text.clear();
        e.age = 1e9f;
    }
    show();
}

void KillFeed::speared(Knight& victim, Knight& killer) {
    if (!player) return;
    if (&killer == player)
        push(KILL_BEFORE, victim.gameObject()->name(), killColor);
    else if (&victim == player)
        push(killer.gameObject()->name(), DEATH_AFTER, deathColor);
}

void KillFeed::push(std::string_view a, std::string_view b, Color color) {
    // The oldest line makes room; its string keeps its capacity.
    for (size_t i = entries_.size() - 1; i > 0; --i)
        std::swap(entries_[i], entries_[i - 1]);
    // The swaps have carried the last entry to the front: A B C D is now D A B C, and D is
    // overwritten.
    Entry& e = entries_[0];
    e.text.clear();
    e.text.append(a);
    e.text.append(b);
    e.color = color;
    e.age = 0;
    show();
}

void KillFeed::update() {
    bool changed = false;
    for (Entry& e : entries_) {
        // An entry is still aged in the frame that takes it past the limit, so show runs once more
        // and hides its line.
        if (e.age > holdSeconds + fadeSeconds) continue;
        e.age += deltaTime();
        changed = true;
    }
    if (changed) show();
}

void KillFeed::show() {
    for (size_t i = 0; i < lines.size(); ++i) {
        UIText* l = lines[i];
        if (!l) continue;
        const Entry& e = entries_[i];
        const bool live = e.age <= holdSeconds + fadeSeconds && !e.text.empty();
        if (l->gameObject()->activeSelf() != live) l->gameObject()->setActive(live);
        if (!live) continue;
        if (l->text != e.text) l->text.assign(e.text);
        // With 3 seconds of hold and 1 of fade, age 3.25 gives 0.75. A fade of 0 doesn't reach the
        // division, since past the hold the line is no longer live.
        const float fade = e.age > holdSeconds ? 1 - (e.age - holdSeconds) / fadeSeconds : 1;
        l->color = e.color.withAlpha(e.color.a * std::max(0.0f, fade));
    }
}

void KillFeed::remapReferences(const ReferenceMap& m) {
    m(player);
    for (UIText*& l : lines)
        m(l);
}

} // namespace vl
