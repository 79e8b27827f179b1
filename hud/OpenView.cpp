/*
 * Each frame gathers the screen rectangles of the visible panels and, when they or the screen size
 * have changed enough, searches for the best open spot. The result becomes a target in fractions
 * of the screen, and the camera's placeOnScreen eases towards it every frame, even when nothing
 * was recomputed. The search is costly next to the easing, which is why the last accepted layout
 * is kept for comparison.
 */
#include "hud/OpenView.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/render/Render.h"
#include "platform/render/RenderWorld.h"

namespace vl {

namespace {

// Strict comparisons let a rectangle that merely touches a panel's edge count as clear of it; the
// candidates depend on this, as their sides lie on those edges.
bool overlaps(const Rect& a, float x0, float y0, float x1, float y1) {
    return a.x < x1 && a.x + a.w > x0 && a.y < y1 && a.y + a.h > y0;
}

// A floating joystick's base moves under the thumb: only a real move is worked out again.
bool sameRect(const Rect& a, const Rect& b) {
    // Measured against the last accepted layout, not the last frame, so a slow drift still
    // triggers a new search once it adds up to 6.
    constexpr float NEAR = 6;
    return std::fabs(a.x - b.x) < NEAR && std::fabs(a.y - b.y) < NEAR && std::fabs(a.w - b.w) < NEAR &&
           std::fabs(a.h - b.h) < NEAR;
}

} // namespace

Vec2 OpenView::openCentre(const Rect& area, const Rect* rects, int count, float nearlyAsLarge) {
    // Every largest empty rectangle has its sides on the area's or a panel's edges.
    constexpr int EDGES = 2 * MAX_PANELS + 2;
    // Each panel adds at most two edges per axis to the area's own two, so 8 panels need 18 slots.
    // Capping count below keeps the writes within bounds.
    float xs[EDGES], ys[EDGES];
    int nx = 0, ny = 0;
    xs[nx++] = area.x, xs[nx++] = area.x + area.w;
    ys[ny++] = area.y, ys[ny++] = area.y + area.h;
    count = std::min(count, MAX_PANELS);
    for (int i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        for (float x : {r.x, r.x + r.w})
            if (x > area.x && x < area.x + area.w) xs[nx++] = x;
        for (float y : {r.y, r.y + r.h})
            if (y > area.y && y < area.y + area.h) ys[ny++] = y;
    }
    std::sort(xs, xs + nx);
    std::sort(ys, ys + ny);
    float best = 0;
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass finds the largest area, the second the nearest of the large ones.
        Vec2 chosen = area.centre();
        float nearest = INFINITY;
        for (int a = 0; a < nx; ++a)
            for (int b = a + 1; b < nx; ++b)
                for (int c = 0; c < ny; ++c)
                    for (int d = c + 1; d < ny; ++d) {
                        const float size = (xs[b] - xs[a]) * (ys[d] - ys[c]);
                        // Repeated edges give zero-sized candidates, dropped here. If the first
                        // pass finds 100000, the second at a share of 0.9 considers everything
                        // from 90000 up.
                        if (size <= 0 || (pass == 0 ? size <= best : size < best * nearlyAsLarge)) continue;
                        bool open = true;
                        for (int i = 0; i < count && open; ++i)
                            open = !overlaps(rects[i], xs[a], ys[c], xs[b], ys[d]);
                        if (!open) continue;
                        if (pass == 0) {
                            best = size;
                            continue;
                        }
                        const Vec2 mid{(xs[a] + xs[b]) * 0.5f, (ys[c] + ys[d]) * 0.5f};
                        const float away = (mid - area.centre()).length();
                        if (away < nearest) nearest = away, chosen = mid;
                    }
        // When panels cover the whole area no candidate is open, and chosen is still the area's
        // centre.
        if (pass == 1) return chosen;
    }
    return area.centre();
}

void OpenView::lateUpdate() {
    if (!camera) return;
    const RenderWorld* world = RenderWorld::of(gameObject()->scene());
    const Vec2 screen = world ? world->screenSize() : Vec2{0, 0};
    if (!(screen.x > 0 && screen.y > 0)) return;
    std::array<Rect, MAX_PANELS> rects{};
    int count = 0;
    if (matchScreen && matchScreen->activeInHierarchy())
        for (RectLayout* p : panels)
            if (p && p->gameObject()->activeInHierarchy() && p->screenRect.w > 0 && p->screenRect.h > 0)
                rects[static_cast<size_t>(count++)] = p->screenRect;
    // lastCount_ starts at -1, so the first frame with a known screen size always computes a
    // target.
    bool changed = count != lastCount_ || screen.x != lastScreen_.x || screen.y != lastScreen_.y;
    for (int i = 0; i < count && !changed; ++i)
        changed = !sameRect(rects[static_cast<size_t>(i)], last_[static_cast<size_t>(i)]);
    if (changed) {
        last_ = rects;
        lastCount_ = count;
        lastScreen_ = screen;
        const Rect area = canvas ? canvas->safeRect(screen) : Rect{0, 0, screen.x, screen.y};
        const Vec2 open = openCentre(area, rects.data(), count, nearlyAsLarge);
        const float lo = 0.5f - maxOffset, hi = 0.5f + maxOffset;
        // With maxOffset 0.2 the target stays within 0.3 to 0.7 on each axis: an open centre at
        // 800 of 1000 pixels gives 0.8, held to 0.7.
        target_ = {std::clamp(open.x / screen.x, lo, hi), std::clamp(open.y / screen.y, lo, hi)};
    }
    Vec2& place = camera->placeOnScreen;
    const float dt = deltaTime();
    if (dt <= 0) return;
    // The exponential makes the easing independent of frame rate: at rate 3, about 95% of the gap
    // closes in a second however many frames it takes.
    place += (target_ - place) * (1.0f - std::exp(-dt * rate));
    // Settled: exactly the target, so a view at rest in the middle is the camera's own.
    if (std::fabs(place.x - target_.x) < 1e-4f && std::fabs(place.y - target_.y) < 1e-4f) place = target_;
}

void OpenView::remapReferences(const ReferenceMap& m) {
    m(camera);
    m(canvas);
    m(matchScreen);
    for (RectLayout*& p : panels)
        m(p);
}

} // namespace vl
