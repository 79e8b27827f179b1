#include "hud/NameLabels.h"

#include <algorithm>
#include <cmath>

#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Render.h"
#include "platform/render/RenderWorld.h"

namespace vl {

namespace {
// The label's box from its text, close to what the renderer draws: about 0.66 of the
// letter height a character, and a little air around it.
Vec2 labelHalfSize(const TextLabel& label) {
    return {label.height * (0.33f * static_cast<float>(label.text.size()) + 0.25f), label.height * 0.55f};
}

bool overlap(Vec2 ca, Vec2 ha, Vec2 cb, Vec2 hb) {
    return std::fabs(ca.x - cb.x) < ha.x + hb.x && std::fabs(ca.y - cb.y) < ha.y + hb.y;
}
} // namespace

bool NameLabels::labelBelow(Vec2 heading, bool wasBelow) {
    return wasBelow ? heading.y > FLIP_DOWN : heading.y > FLIP_UP;
}

void NameLabels::start() {
    const size_t count = (match ? match->knights.size() : 0) + 1;
    entries_.assign(count, Entry{});
    order_.reserve(count);
    shown_.reserve(count);
}

// The pool's copies are fixed once the match manager has fielded them; the player last.
// A knight is looked up again only when the copy in its place changed.
void NameLabels::fieldKnights() {
    const size_t bots = std::min(match->knights.size(), entries_.size() - 1);
    for (size_t i = 0; i < bots; ++i) {
        const GameObject* object = match->knights[i];
        if (entries_[i].object == object) continue;
        entries_[i].object = object;
        entries_[i].knight = object->getComponent<Knight>();
    }
    entries_[entries_.size() - 1].knight = player;
}

// The drawn view, stretched to take in the view round the focus as well: the camera
// follows the player's knight with a lag, and a label that may show this frame must take
// part in the contest. Labels outside it are culled by the renderer whatever their state.
bool NameLabels::viewBox(Vec2 focus, Vec2& centre, Vec2& half) const {
    const RenderWorld* render = RenderWorld::of(gameObject()->scene());
    if (!camera || !render) return false;
    const Vec2 screen = render->screenSize();
    if (!(screen.x > 0 && screen.y > 0)) return false;
    Vec2 min, max;
    camera->drawnBounds(screen.x / screen.y, min, max);
    const Vec2 shift = focus - (min + max) * 0.5f;
    min = {std::min(min.x, min.x + shift.x), std::min(min.y, min.y + shift.y)};
    max = {std::max(max.x, max.x + shift.x), std::max(max.y, max.y + shift.y)};
    centre = (min + max) * 0.5f;
    half = (max - min) * 0.5f;
    return true;
}

void NameLabels::lateUpdate() {
    if (!match || !player) return;
    fieldKnights();

    const bool inMatch = player->gameObject()->activeInHierarchy();
    const Vec2 focus =
        inMatch ? player->position2D() : (camera ? camera->gameObject()->position().xy() : Vec2{0, 0});
    // Labels keep their size on screen as the camera widens with a growing spear.
    const float zoom = camera && initialZoom > 0 ? camera->orthographicSize / initialZoom : 1.0f;
    const float h = height * zoom;
    const float off = offset + (h - height) * 0.5f; // a taller label moves out by half its growth
    Vec2 viewCentre, viewHalf;
    const bool bounded = viewBox(focus, viewCentre, viewHalf);

    order_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        Knight* k = e.knight;
        if (!k || !k->gameObject()->activeInHierarchy() || !k->playerName) continue;
        TextLabel* label = k->playerName;
        const Vec2 heading = k->body->rotation().rotate({-1, 0});
        if (!k->isDead) e.below = labelBelow(heading, e.below);
        label->gameObject()->setLocalPosition({0, e.below ? -off : off, 0});
        label->height = h;
        e.centre = k->position2D() + Vec2{0, e.below ? -off : off};
        e.half = labelHalfSize(*label);
        // Only what can be seen contends: the contest stays as small as the view.
        if (bounded && !overlap(e.centre, e.half, viewCentre, viewHalf)) continue;
        // The player's own label always wins; the dying give way to the living.
        e.distance = k == player && !k->isDead
                         ? -1.0f
                         : Vec2::distance(k->position2D(), focus) + (k->isDead ? 1000.0f : 0.0f);
        order_.push_back(&e);
    }
    std::sort(order_.begin(), order_.end(),
              [](const Entry* a, const Entry* b) { return a->distance < b->distance; });

    shown_.clear();
    for (Entry* e : order_) {
        bool free = true;
        for (const Entry* s : shown_) {
            if (overlap(e->centre, e->half, s->centre, s->half)) {
                free = false;
                break;
            }
        }
        e->knight->playerName->setEnabled(free);
        if (free) shown_.push_back(e);
    }
}

void NameLabels::remapReferences(const ReferenceMap& m) {
    m(match);
    m(player);
    m(camera);
}

} // namespace vl
