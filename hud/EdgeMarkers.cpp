/*
 * Points out knights that the player can't see but that are near and heading for the player's own.
 * Each lateUpdate refreshes the cached knights through fieldKnights, filters them into marked_
 * with the nearest first, then gives marker i to marked knight i and hides the markers left over.
 * edgeSpot places a marker on the line from the player to the knight, with two helpers that
 * measure where that line leaves or enters a rect. Places are worked out in screen pixels, y down,
 * and turned into reference units at the end.
 */
#include "hud/EdgeMarkers.h"

#include <algorithm>
#include <cmath>

#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/RenderWorld.h"

namespace vl {

namespace {

// Where the line from `from` along `dir` leaves the rect it starts in.
float exitDistance(const Rect& r, Vec2 from, Vec2 dir) {
    // Each axis gives the distance to the side the line is heading for, and the smaller one is the
    // side crossed first. In a 100 by 50 rect, from its centre along (0.6, 0.8), x gives 83.3 and
    // y gives 31.25, so the line leaves after 31.25. A zero direction crosses no side, which
    // leaves t infinite and returns 0.
    float t = INFINITY;
    if (dir.x > 1e-6f) t = std::min(t, (r.x + r.w - from.x) / dir.x);
    if (dir.x < -1e-6f) t = std::min(t, (r.x - from.x) / dir.x);
    if (dir.y > 1e-6f) t = std::min(t, (r.y + r.h - from.y) / dir.y);
    if (dir.y < -1e-6f) t = std::min(t, (r.y - from.y) / dir.y);
    return std::isfinite(t) ? std::max(t, 0.0f) : 0.0f;
}

// Where the line from `from` along `dir` first enters `r`, or a negative value when it misses.
float entryDistance(const Rect& r, Vec2 from, Vec2 dir) {
    // Narrows the stretch t0 to t1 in which the line is between the sides of both axes; if it ends
    // up empty the line misses. As t0 starts at 0, a start inside the rect returns 0.
    float t0 = 0, t1 = INFINITY;
    const float lo[2] = {r.x, r.y}, hi[2] = {r.x + r.w, r.y + r.h}, o[2] = {from.x, from.y},
                d[2] = {dir.x, dir.y};
    for (int a = 0; a < 2; ++a) {
        // Parallel to this axis's sides, the line is between them for its whole length or not at
        // all, and dividing by d would blow up.
        if (std::fabs(d[a]) < 1e-6f) {
            if (o[a] < lo[a] || o[a] > hi[a]) return -1;
            continue;
        }
        float near = (lo[a] - o[a]) / d[a], far = (hi[a] - o[a]) / d[a];
        // Heading towards smaller values, the line meets the high side first.
        if (near > far) std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
    }
    return t0 <= t1 ? t0 : -1;
}

} // namespace

Vec2 EdgeMarkers::edgeSpot(const Rect& area, Vec2 from, Vec2 dir, float reach, float half, const Rect* rects,
                           int count) {
    // The marker's centre is kept half a marker inside the area so that its whole shape fits. An
    // area smaller than the marker shrinks to zero size instead of a negative one, which would
    // break the clamp below.
    const Rect inner{area.x + half, area.y + half, std::max(0.0f, area.w - 2 * half),
                     std::max(0.0f, area.h - 2 * half)};
    // exitDistance counts on a start inside the rect, and the player may be standing outside the
    // shrunk area.
    from = {std::clamp(from.x, inner.x, inner.x + inner.w), std::clamp(from.y, inner.y, inner.y + inner.h)};
    float t = std::min(exitDistance(inner, from, dir), reach);
    // Each panel the spot lies under pulls it in to where the line meets the panel; a
    // panel met on the way in may then hold it, so the pass is made once per panel.
    for (int pass = 0; pass < count; ++pass) {
        bool moved = false;
        for (int i = 0; i < count; ++i) {
            const Rect& p = rects[i];
            // With the panel grown by half a marker, testing the centre alone tells whether the
            // marker would overlap it.
            const Rect grown{p.x - half, p.y - half, p.w + 2 * half, p.h + 2 * half};
            const Vec2 spot = from + dir * t;
            if (!grown.contains(spot)) continue;
            const float in = entryDistance(grown, from, dir);
            // Taking smaller distances alone means t can't grow again, so the passes settle. If
            // the start itself is under the panel, entryDistance gives 0 and the marker sits at
            // the start.
            if (in >= 0 && in < t) {
                t = in;
                moved = true;
            }
        }
        if (!moved) break;
    }
    return from + dir * t;
}

void EdgeMarkers::fieldKnights() {
    const std::vector<GameObject*>& bots = match->knights;
    // A change in the number of bots drops the whole cache. Otherwise getComponent runs just for
    // slots that are empty or whose knight belongs to another object than the one now listed.
    if (knights_.size() != bots.size()) knights_.assign(bots.size(), nullptr);
    for (size_t i = 0; i < bots.size(); ++i)
        if (!knights_[i] || knights_[i]->gameObject() != bots[i])
            knights_[i] = bots[i] ? bots[i]->getComponent<Knight>() : nullptr;
}

void EdgeMarkers::lateUpdate() {
    // Cleared before anything is checked, so outside a match the last loop finds no knights and
    // hides the markers.
    marked_.fill(nullptr);
    const RenderWorld* world = RenderWorld::of(gameObject()->scene());
    const bool inMatch = match && player && world && matchScreen && matchScreen->activeInHierarchy() &&
                         player->gameObject()->activeInHierarchy() && !player->isDead;
    const Vec2 screen = world ? world->screenSize() : Vec2{0, 0};
    std::array<Rect, OpenView::MAX_PANELS> rects{};
    int count = 0;
    for (RectLayout* p : panels)
        if (p && p->gameObject()->activeInHierarchy() && p->screenRect.w > 0 && p->screenRect.h > 0)
            rects[static_cast<size_t>(count++)] = p->screenRect;
    std::array<float, MARKERS> distance{};
    int found = 0;
    if (inMatch && screen.x > 0 && screen.y > 0) {
        fieldKnights();
        const Vec2 me = player->position2D();
        // A knight whose body still shows at the edge needs no marker.
        const float body = world->pixelsPerUnit();
        for (const Knight* k : knights_) {
            if (!k || k->isDead || !k->gameObject()->activeInHierarchy()) continue;
            const Vec2 at = k->position2D();
            const Vec2 toMe = me - at;
            const float d = toMe.length();
            // At next to no distance there is no direction to point in.
            if (d > range || d < 1e-3f) continue;
            const Vec2 s = world->worldToScreen(at);
            // One world unit in pixels is the margin: at 40 pixels a unit on a screen 1280 wide, a
            // knight at x 1310 counts as visible and one at 1330 as hidden.
            bool hidden = !(s.x > -body && s.y > -body && s.x < screen.x + body && s.y < screen.y + body);
            for (int i = 0; i < count && !hidden; ++i)
                hidden = rects[static_cast<size_t>(i)].contains(s);
            if (!hidden) continue;
            const Vec2 heading = k->body ? k->body->rotation().rotate({-1, 0}) : Vec2{0, 0};
            // The dot product is d times the cosine of the angle, so comparing it with facing * d
            // saves a division. With toMe (3, 4), d 5 and heading (1, 0), 3 is below 0.8 * 5 and
            // the knight is skipped. One without a body has a zero heading and is skipped too
            // while facing is positive.
            if (heading.x * toMe.x + heading.y * toMe.y < facing * d) continue;
            // Kept nearest first.
            int slot = found < MARKERS ? found++ : MARKERS;
            // Once the list is full, a nearer knight replaces the farthest. With distances 3, 5,
            // 8, 9, 12, 20 and a new 7, the 20 is dropped, 8, 9 and 12 move down one slot, and 7
            // lands third.
            if (slot == MARKERS) {
                if (d >= distance[MARKERS - 1]) continue;
                slot = MARKERS - 1;
            }
            while (slot > 0 && distance[static_cast<size_t>(slot - 1)] > d) {
                distance[static_cast<size_t>(slot)] = distance[static_cast<size_t>(slot - 1)];
                marked_[static_cast<size_t>(slot)] = marked_[static_cast<size_t>(slot - 1)];
                --slot;
            }
            distance[static_cast<size_t>(slot)] = d;
            marked_[static_cast<size_t>(slot)] = k;
        }
    }

    const float scale = canvas ? canvas->scaleFactor(screen) : 1.0f;
    const Rect area = canvas ? canvas->safeRect(screen) : Rect{0, 0, screen.x, screen.y};
    const RectLayout* parent = matchScreen ? matchScreen->getComponent<RectLayout>() : nullptr;
    for (int i = 0; i < MARKERS; ++i) {
        RectLayout* m = markers[static_cast<size_t>(i)];
        if (!m) continue;
        const Knight* k = marked_[static_cast<size_t>(i)];
        if (!k || !parent) {
            if (m->gameObject()->activeSelf()) m->gameObject()->setActive(false);
            continue;
        }
        // A marked knight exists only if inMatch held, so world and player are not null here.
        const Vec2 from = world->worldToScreen(player->position2D());
        Vec2 dir = world->worldToScreen(k->position2D()) - from;
        const float reach = dir.length();
        // The lower bound avoids dividing by zero when both points fall on the same pixel.
        dir = dir * (1.0f / std::max(reach, 1e-3f));
        // The gap is part of half, so it holds towards panels as well as the area's edge. A 48
        // unit marker with a gap of 6 at scale 2 gives 48 + 12 = 60 pixels.
        const float half = std::max(m->sizeDelta.x, m->sizeDelta.y) * 0.5f * scale + edgeGap * scale;
        const Vec2 spot = edgeSpot(area, from, dir, reach, half, rects.data(), count);
        // Anchored at the parent's lower left, in reference units, y up.
        const Rect& pr = parent->screenRect;
        m->anchorMin = m->anchorMax = {0, 0};
        m->anchoredPosition = {(spot.x - pr.x) / scale, (pr.y + pr.h - spot.y) / scale};
        // The arrow's tip is its local -x; its first child is the fill in the bot's colour.
        if (auto* rim = m->gameObject()->getComponent<UIImage>()) rim->iconAxis = {-dir.x, -dir.y};
        if (m->gameObject()->childCount() > 0) {
            GameObject* fill = m->gameObject()->child(0);
            if (auto* img = fill->getComponent<UIImage>()) {
                img->color = k->knightColor.withAlpha(1);
                img->iconAxis = {-dir.x, -dir.y};
            }
        }
        // Turned on after it has been placed, so it doesn't appear where it last stood.
        if (!m->gameObject()->activeSelf()) m->gameObject()->setActive(true);
    }
}

// knights_ and marked_ are left out because lateUpdate rebuilds them from match.
void EdgeMarkers::remapReferences(const ReferenceMap& m) {
    m(match);
    m(player);
    m(canvas);
    m(matchScreen);
    for (RectLayout*& r : markers)
        m(r);
    for (RectLayout*& r : panels)
        m(r);
}

} // namespace vl
