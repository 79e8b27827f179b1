/*
 * Places dots on a square map by scaling world positions from the reach rectangle to mapSize. The
 * panel's visibility follows one stored flag, read in start() and written by setShown(), where 0
 * means shown. While the panel is inactive, the per-frame work is skipped.
 */
#include "hud/Minimap.h"

#include "base/PrefKeys.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

namespace vl {

void Minimap::start() {
    if (map) map->setActive(Services::prefs().getInt(PrefKeys::MinimapHidden) == 0);
}

bool Minimap::shown() const { return map && map->activeSelf(); }

void Minimap::setShown(bool shown) {
    Services::prefs().setInt(PrefKeys::MinimapHidden, shown ? 0 : 1);
    if (map) map->setActive(shown);
}

Vec2 Minimap::toMap(Vec2 world) const {
    // Clamping first pins points outside the reach to the map's edge. With the defaults, x = 24
    // gives 24 / 96 * 120 = 30, and x = 70 is clamped to 48 and gives 60.
    const Vec2 p = reach.clamp(world);
    const Vec2 c = reach.centre();
    return {(p.x - c.x) / reach.width() * mapSize, (p.y - c.y) / reach.height() * mapSize};
}

void Minimap::lateUpdate() {
    if (!map || !map->activeInHierarchy() || !match || !player || !playerDot) return;
    const Vec2 here = player->position2D();
    playerDot->anchoredPosition = toMap(here);
    if (headingDot) {
        // A knight faces along its local -x axis.
        const Vec2 heading = player->body->rotation().rotate({-1, 0});
        headingDot->anchoredPosition = toMap(here + heading * headingReach);
    }
    if (!leaderDot) return;
    // The leader is whoever wears the crown the scoreboard hands out.
    const Knight* leader = nullptr;
    // A crown counts as worn while its alpha is above zero. The player is tested first, and the
    // loop ends at the first wearer.
    if (player->crownSlot && player->crownSlot->color.a > 0) leader = player;
    for (size_t i = 0; !leader && i < match->knights.size(); ++i) {
        const Knight* k = match->knights[i]->getComponent<Knight>();
        if (k && k->crownSlot && k->crownSlot->color.a > 0 && k->gameObject()->activeInHierarchy())
            leader = k;
    }
    GameObject* dot = leaderDot->gameObject();
    if (dot->activeSelf() != (leader != nullptr)) dot->setActive(leader != nullptr);
    if (leader) leaderDot->anchoredPosition = toMap(leader->position2D());
}

void Minimap::remapReferences(const ReferenceMap& m) {
    m(match);
    m(player);
    m(playerDot);
    m(headingDot);
    m(leaderDot);
    m(map);
}

} // namespace vl
