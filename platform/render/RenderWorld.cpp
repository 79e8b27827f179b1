/*
 * Turns the listed renderables of one scene into a sorted list of items and paints it through a
 * Painter, with the background below and the overlays on top. A frame runs in a fixed order: the
 * screen size, then setupCamera, then collect, then draw, because culling reads the view
 * rectangles and drawing reads the camera place and scale that setupCamera leaves in members.
 * collect also stamps the sprites the match counts as seen, which redraw leaves out so that
 * painting again changes nothing the match reads. With no renderer, or with drawing off,
 * everything up to the layout of the overlays still runs.
 */
#include "platform/render/RenderWorld.h"

#include "platform/engine/LookAhead.h"
#include "platform/render/TrailPoints.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// Every living world, oldest first. The constructor adds to it and the destructor takes away, so
// RenderWorld::of finds no world that is gone.
std::vector<RenderWorld*>& worlds() {
    static std::vector<RenderWorld*> w;
    return w;
}

enum class Tint : std::uint8_t { Colour, Lighten, White };

// One piece of art in a shape. Passes are painted in array order, so a later one lies over an
// earlier one.
struct Pass {
    ArtId art;
    Vec2 scale;  // of the half sizes
    Vec2 offset; // in half sizes
    Tint tint;
    float amount; // lighten amount
    float alpha;  // alpha factor
    Blend blend;
};

struct ShapePasses {
    Pass p[3];
    int n;
};

// The table is indexed by the enumerator's value: its rows must stay in the order of Shape, and a
// new shape needs a row at the same place.
const ShapePasses& passesFor(Shape s) {
    static const ShapePasses table[SHAPE_COUNT] = {
        /* Circle */ {
            {{ArtId::Disc, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Alpha},
             {ArtId::Highlight, {0.42f, 0.42f}, {-0.3f, 0.32f}, Tint::White, 0, 0.25f, Blend::Alpha}},
            2},
        /* Box */ {{{ArtId::Box, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Alpha}}, 1},
        /* Lance */
        {{{ArtId::LanceShaft, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Alpha},
          {ArtId::LanceTip, {0.2f, 1}, {-0.8f, 0}, Tint::Lighten, 0.72f, 1, Blend::Alpha}},
         2},
        /* Hand */ {{{ArtId::Disc, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Alpha}}, 1},
        /* Glow */ {{{ArtId::Glow, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Add}}, 1},
        /* Ring */ {{{ArtId::Ring, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Alpha}}, 1},
        /* Dot */
        {{{ArtId::Glow, {2.3f, 2.3f}, {0, 0}, Tint::Colour, 0, 0.7f, Blend::Add},
          {ArtId::DotCore, {1, 1}, {0, 0}, Tint::Lighten, 0.3f, 1, Blend::Alpha},
          {ArtId::Highlight, {0.6f, 0.6f}, {-0.18f, 0.2f}, Tint::White, 0, 0.8f, Blend::Alpha}},
         3},
        /* Arrow */ {{{ArtId::Arrow, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Alpha}}, 1},
        /* Shadow */ {{{ArtId::Shadow, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Alpha}}, 1},
        /* Crown */ {{{ArtId::Crown, {1, 1}, {0, 0}, Tint::Colour, 0, 1, Blend::Alpha}}, 1},
    };
    int i = static_cast<int>(s);
    // A value outside the enum is drawn as row 0, the circle.
    if (i < 0 || i >= SHAPE_COUNT) i = 0;
    return table[i];
}

// The largest pass scale, at least 1: a Dot gives 2.3 from its glow. Offsets are not counted, so
// each pass must keep its offset plus its scale within this number, as the lance's tip does: 0.8 +
// 0.2 = 1.
float maxPassScale(Shape s) {
    const ShapePasses& sp = passesFor(s);
    float m = 1;
    for (int i = 0; i < sp.n; ++i)
        m = std::max(m, std::max(sp.p[i].scale.x, sp.p[i].scale.y));
    return m;
}

// The half extents of the boxes parts are culled by: a sprite's in its object's space,
// a label's and a head's in the world, round their object's place.
Vec2 spriteCullHalf(const Sprite& s) { return s.size * (0.5f * maxPassScale(s.shape)); }
Vec2 labelCullHalf(const TextLabel& l) {
    // The width is estimated from the number of bytes, without measuring the font: ten bytes at
    // height 0.9 give a half width of 3.15 + 0.9 = 4.05. The object's scale plays no part, as
    // drawLabel ignores it too.
    return {l.height * 0.35f * float(l.text.size()) + l.height, l.height};
}
float skeletonCullHalf(const Skeleton& k, Vec2 scale) {
    // The factor must cover the highest part drawSkeleton paints. The crown's top lies at 1.02 +
    // 0.6 radii, plus 0.06 of bob, so 1.68 radii at most.
    return k.radius * std::max(std::fabs(scale.x), std::fabs(scale.y)) * 2.2f;
}

// The larger axis bounds how much a length in any direction may grow, so the bound holds however
// the object is turned. The absolute values take care of mirrored objects.
float largestScale(const GameObject& o) {
    return std::max(std::fabs(o.localScale().x), std::fabs(o.localScale().y));
}

// How far from `root`'s place the culled box of each renderable of `o` and below may
// reach: `above` maps a length in o's space to a bound in the world, `from` bounds how far
// o's place lies from root's, whatever the turns on the way.
float reachBelow(const GameObject& o, float above, float from) {
    float reach = 0;
    // For a root of scale 2 with a child at (3, 4), the child's place is at most 2 * 5 = 10 away.
    // A unit box sprite on that child, itself scaled by 0.5, then reaches 10 + 1 * 0.71 = 10.71.
    const float scale = above * largestScale(o);
    for (const auto& c : o.components()) {
        // Stays 0 for a trail and for components that draw nothing, so they never widen the
        // result.
        float r = 0;
        if (const auto* s = dynamic_cast<const Sprite*>(c.get()))
            r = from + scale * (s->offset.length() + spriteCullHalf(*s).length());
        else if (const auto* l = dynamic_cast<const TextLabel*>(c.get()))
            r = from + labelCullHalf(*l).length();
        else if (const auto* k = dynamic_cast<const Skeleton*>(c.get()))
            r = from + skeletonCullHalf(*k, {scale, scale});
        reach = std::max(reach, r);
    }
    // Children are visited whether active or not, so switching a part on later does not outgrow
    // the radius.
    for (const GameObject* ch : o.children())
        reach = std::max(reach, reachBelow(*ch, scale, from + scale * ch->localPosition().xy().length()));
    return reach;
}

Color tinted(const Pass& p, Color c) {
    Color t = c;
    // White keeps the alpha of the colour, so a highlight fades together with the sprite it lies
    // on.
    if (p.tint == Tint::Lighten)
        t = lighten(c, p.amount);
    else if (p.tint == Tint::White)
        t = Color{1, 1, 1, c.a};
    t.a *= p.alpha;
    return t;
}

Color lerpColor(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The added half rounds to the nearest step instead of cutting off: 0.5 gives 128, and 1 still
// gives 255.
Uint8 u8(float v) { return static_cast<Uint8>(clamp01(v) * 255.0f + 0.5f); }

// World-space box of a local rectangle (centre c, half extents e) under a matrix.
void boundsOf(const Affine2& m, Vec2 c, Vec2 e, Vec2& mn, Vec2& mx) {
    // Absolute matrix entries give the tightest upright box round the turned rectangle without
    // visiting its corners. For a quarter turn, half extents (2, 1) become (1, 2).
    Vec2 wc = m.apply(c);
    float ex = std::fabs(m.a) * e.x + std::fabs(m.c) * e.y;
    float ey = std::fabs(m.b) * e.x + std::fabs(m.d) * e.y;
    mn = {wc.x - ex, wc.y - ey};
    mx = {wc.x + ex, wc.y + ey};
}

} // namespace

// The scale of root itself is counted, but not that of the objects above it: the walk starts with
// a factor of 1.
float reachOfDrawables(const GameObject& root) {
    // A hair over the bound, for the rounding of the matrices the renderer culls by.
    return reachBelow(root, 1, 0) * 1.001f + 1e-3f;
}

RenderWorld::RenderWorld(Scene& scene, SDL_Renderer* renderer)
    : scene_(scene), painter_(std::make_unique<Painter>(renderer)) {
    items_.reserve(4096);
    overlays_.reserve(8);
    quadCorners_.reserve(Trail::MAX_POINTS * 4);
    // A trail of MAX_POINTS points makes one segment fewer than that, with four corners and one
    // colour each, so these buffers do not grow while drawing.
    quadColours_.reserve(Trail::MAX_POINTS);
    trailScreen_.reserve(Trail::MAX_POINTS);
    trailIndex_.reserve(Trail::MAX_POINTS);
    // This capacity is also the limit on grid lines: drawBackground stops adding once a vector is
    // full.
    gridLines_.reserve(256);
    majorGridLines_.reserve(256);
    scene_.addSystem(this);
    worlds().push_back(this);
    updateScreenSize();
}

RenderWorld::RenderWorld(Scene& scene, int screenW, int screenH) : RenderWorld(scene, nullptr) {
    // Set after the delegated constructor, since without a renderer there is no output size to ask
    // for.
    screen_ = {float(screenW), float(screenH)};
}

RenderWorld::~RenderWorld() {
    scene_.removeSystem(this);
    std::erase(worlds(), this);
}

RenderWorld* RenderWorld::of(const Scene* scene) {
    // Searched from the back, so the world made last wins if a scene has several.
    for (auto it = worlds().rbegin(); it != worlds().rend(); ++it)
        if (&(*it)->scene_ == scene) return *it;
    return nullptr;
}

void RenderWorld::setArenaBounds(float minX, float minY, float maxX, float maxY) {
    hasArena_ = true;
    // World coordinates with y up: maxY becomes the top edge on the screen.
    arenaMin_ = {minX, minY};
    arenaMax_ = {maxX, maxY};
}

void RenderWorld::setScreenSize(int w, int h) {
    // With a window the call does nothing, because the size is read from the renderer at every
    // frame.
    if (headless()) screen_ = {float(w), float(h)};
}

// Adding the same overlay twice has no effect. The list holds bare pointers and is walked every
// frame, so an overlay has to be removed before it is destroyed. The order of adding is the order
// of drawing.
void RenderWorld::addOverlay(RenderOverlay* o) {
    if (std::find(overlays_.begin(), overlays_.end(), o) == overlays_.end()) overlays_.push_back(o);
}
void RenderWorld::removeOverlay(RenderOverlay* o) { std::erase(overlays_, o); }

void RenderWorld::updateScreenSize() {
    if (SDL_Renderer* r = renderer()) {
        int w = 0, h = 0;
        // If the query fails or reports an empty output, the last good size stays.
        if (SDL_GetRendererOutputSize(r, &w, &h) == 0 && w > 0 && h > 0) screen_ = {float(w), float(h)};
    }
}

void RenderWorld::setupCamera() {
    Camera* cam = Camera::main;
    float ortho = 10;
    camPos_ = {0, 0};
    Vec2 shift{0, 0};
    background_ = Color{0.106f, 0.137f, 0.188f, 1};
    // Camera::main is shared by all scenes. A camera of another scene is ignored, and this world
    // shows the default view: centre (0, 0), half height 10.
    const bool ours = cam && cam->gameObject() && cam->gameObject()->scene() == &scene_;
    if (ours) {
        Vec3 p = cam->gameObject()->position();
        camPos_ = {p.x, p.y};
        const float h = screen_.y > 0 ? cam->halfHeight(screen_.x / screen_.y) : cam->orthographicSize;
        // The lower bound keeps the division for ppu_ finite when the camera's size is zero or
        // negative.
        ortho = h > 1e-3f ? h : 1e-3f;
        background_ = cam->background;
        if (screen_.y > 0) shift = cam->drawnShift(screen_.x / screen_.y);
    }
    // Pixels per world unit: a screen 720 high with a half height of 10 gives 36.
    ppu_ = screen_.y / (2.0f * ortho);
    const float halfW = screen_.x * 0.5f / ppu_, halfH = ortho;
    // What the match sees follows no screen (Camera::seenBounds); what is drawn does.
    if (ours) {
        // Taken before the shift is added to camPos_, as what the match sees must not follow
        // placeOnScreen. With the default camera size and shape this is a square with half-sides
        // of about 23.1.
        cam->seenBounds(placeMin_, placeMax_);
    } else {
        placeMin_ = {camPos_.x - halfW, camPos_.y - halfH};
        placeMax_ = {camPos_.x + halfW, camPos_.y + halfH};
    }
    // From here on camPos_ is the middle of the drawn view rather than the camera's place, and
    // worldToScreen and screenToWorld rely on that.
    camPos_ += shift;
    viewMin_ = {camPos_.x - halfW, camPos_.y - halfH};
    viewMax_ = {camPos_.x + halfW, camPos_.y + halfH};
    // True whenever the drawn and the seen rectangles differ, not just when placeOnScreen moves
    // the view: a default camera on a 16:9 screen draws half-sides of 17.8 by 10 but counts a
    // square of 23.1 as seen.
    shifted_ = viewMin_.x != placeMin_.x || viewMin_.y != placeMin_.y || viewMax_.x != placeMax_.x ||
               viewMax_.y != placeMax_.y;
    // The box round both rectangles. A group outside it holds nothing to draw and nothing to mark
    // as seen, so it may be skipped whole.
    judgeMin_ = {std::min(viewMin_.x, placeMin_.x), std::min(viewMin_.y, placeMin_.y)};
    judgeMax_ = {std::max(viewMax_.x, placeMax_.x), std::max(viewMax_.y, placeMax_.y)};
}

Vec2 RenderWorld::worldToScreen(Vec2 w) const {
    // Screen y grows down, hence the minus. On a 1280 by 720 screen at 36 pixels a unit with the
    // camera at the origin, (1, 2) lands on (676, 288).
    return {(w.x - camPos_.x) * ppu_ + screen_.x * 0.5f, screen_.y * 0.5f - (w.y - camPos_.y) * ppu_};
}

Vec2 RenderWorld::screenToWorld(Vec2 s) const {
    return {(s.x - screen_.x * 0.5f) / ppu_ + camPos_.x, (screen_.y * 0.5f - s.y) / ppu_ + camPos_.y};
}

bool RenderWorld::inView(Vec2 mn, Vec2 mx) const {
    // Boxes that only touch the edge count as in view.
    return mx.x >= viewMin_.x && mn.x <= viewMax_.x && mx.y >= viewMin_.y && mn.y <= viewMax_.y;
}

bool RenderWorld::inPlaceView(Vec2 mn, Vec2 mx) const {
    return mx.x >= placeMin_.x && mn.x <= placeMax_.x && mx.y >= placeMin_.y && mn.y <= placeMax_.y;
}

bool RenderWorld::outOfView(Vec2 mn, Vec2 mx) const {
    // Not quite the opposite of inView: with a NaN in the box both are false. A group or a trail's
    // cover is then not skipped here, and the finer test decides.
    return mx.x < viewMin_.x || mn.x > viewMax_.x || mx.y < viewMin_.y || mn.y > viewMax_.y;
}

// Most renderables are culled with their group: fetch the group (or renderable) and object
// far ahead, an object's parent nearer, so the loads overlap.
auto RenderWorld::lookAheadOver(const Columns& columns, std::uint64_t stamp) {
    // Only asks for memory early and changes no result. The far step fetches the group or object
    // that the near step then reads, so the far step has to come first.
    return LookAhead(
        ListCursor(columns.listed),
        [&columns](size_t at) {
            if (const CullGroup* g = columns.groups[at]) {
                askFor(g);
            } else {
                const char* far = reinterpret_cast<const char*>(columns.listed[at]);
                askFor(far);
                askFor(far + 64);
                // The last of 128 bytes: it catches a third cache line when the renderable does
                // not start on a line's edge.
                askFor(far + 127);
                columns.objects[at]->prefetchTransform();
            }
        },
        [&columns, stamp](size_t at) {
            if (const CullGroup* g = columns.groups[at]) {
                // A group already judged in this frame needs no transform again.
                if (g->judgedStamp_ != stamp) g->gameObject()->prefetchTransform();
            } else if (const GameObject* p = columns.objects[at]->parent()) {
                p->prefetchTransform();
            }
        });
}

// Out of view: its circle, round its object's place, misses the view. A group of
// another scene, or switched off, judges nothing: its renderables are culled one by one.
void RenderWorld::judge(CullGroup& g, std::uint64_t stamp) const {
    // The stamp lets the other renderables of the group reuse the answer within this frame.
    g.judgedStamp_ = stamp;
    g.outOfView_ = judgedOut(g);
}

// Changes nothing, so a redraw can call it without touching the stored judgement. False means only
// that the group cannot be skipped, not that its parts are in view.
bool RenderWorld::judgedOut(const CullGroup& g) const {
    const GameObject* o = g.gameObject();
    if (!o || o->scene() != &scene_ || !g.isActiveAndEnabled()) return false;
    const Affine2 m = o->worldMatrix();
    const Vec2 r{g.radius, g.radius};
    // Tests the square round the circle, which is never smaller than the circle, so a part in view
    // is not lost.
    const Vec2 mn = Vec2{m.tx, m.ty} - r, mx = Vec2{m.tx, m.ty} + r;
    // When the two rectangles differ, a group off the screen may still hold sprites the match
    // sees, so it has to miss both.
    return shifted_ ? mx.x < judgeMin_.x || mn.x > judgeMax_.x || mx.y < judgeMin_.y || mn.y > judgeMax_.y
                    : outOfView(mn, mx);
}

// With marks false the visible stamps, the groups' stored judgements and the scene's drawn frame
// all stay as they were. The new stamp is then never published, and Sprite::isVisible goes on
// answering for the last marked frame.
bool RenderWorld::collect(bool marks) {
    items_.clear();
    stats_ = {};
    const std::uint64_t stamp = detail::nextFrameStamp();
    // Both calls must come before the walk. Tidying brings the members of a group back side by
    // side, and regrouping replaces pointers to groups that have since been destroyed, which the
    // loop would otherwise follow.
    Renderable::tidyListed();
    Renderable::regroupListed();
    const std::vector<Renderable*>& listed = Renderable::listed();
    const std::vector<GameObject*>& objects = Renderable::listedObjects();
    const std::vector<CullGroup*>& groups = Renderable::listedGroups();
    const size_t count = listed.size();
    const Columns columns{listed, objects, groups};
    auto ahead = lookAheadOver(columns, stamp);
    for (size_t i = 0; i < count; ++i) {
        ahead.from(i);
        if (CullGroup* g = groups[i]) {
            bool out = false;
            if (marks) {
                if (g->judgedStamp_ != stamp) judge(*g, stamp);
                out = g->outOfView_;
            } else {
                out = judgedOut(*g);
            }
            if (out) {
                // A group's renderables lie side by side in the list (their objects were
                // made together, and the list is kept in memory order): passed over
                // together, without a look at each.
                size_t last = i;
                while (last + 1 < count && groups[last + 1] == g)
                    ++last;
                // Counts the whole run: from index 10 to 14 that is 5. The loop's own increment
                // then steps past the last one.
                stats_.culled += static_cast<int>(last - i + 1);
                i = last;
                continue;
            }
        }
        Renderable* r = listed[i];
        GameObject* o = objects[i];
        // The list is shared by all scenes, so renderables of other worlds turn up here and are
        // passed over without being counted as culled.
        if (!o || o->scene() != &scene_ || !r->isActiveAndEnabled()) continue;
        const Renderable::Kind kind = r->kind();
        Vec2 mn, mx;
        // In the cases below, continue drops the renderable and moves on to the next, while break
        // leads to the push into items_.
        switch (kind) {
        case Renderable::Kind::Sprite: {
            auto* s = static_cast<Sprite*>(r);
            boundsOf(o->worldMatrix(), s->offset, spriteCullHalf(*s), mn, mx);
            if (shifted_) {
                // Seen by the match round the camera's place, drawn where placeOnScreen puts the view.
                if (marks && inPlaceView(mn, mx)) s->visibleFrame = stamp;
                // Comes after the marking, as a sprite can be seen by the match and still lie off
                // the screen.
                if (!inView(mn, mx)) {
                    ++stats_.culled;
                    continue;
                }
                break;
            }
            if (!inView(mn, mx)) {
                ++stats_.culled;
                continue;
            }
            if (marks) s->visibleFrame = stamp;
            break;
        }
        case Renderable::Kind::Trail: {
            auto* t = static_cast<Trail*>(r);
            // A trail needs two points for one segment. With fewer it is not drawn, and not
            // counted as culled either.
            if (!t->emitting || t->points().size() < 2) continue;
            // The cover holds every point, so the box below is never larger: a cover
            // out of view leaves the points unread.
            const Vec2 w{t->width, t->width};
            if (outOfView(t->coverMin() - w, t->coverMax() + w)) {
                ++stats_.culled;
                continue;
            }
            mn = mx = t->points().front().p;
            for (const auto& p : t->points()) {
                mn = {std::min(mn.x, p.p.x), std::min(mn.y, p.p.y)};
                mx = {std::max(mx.x, p.p.x), std::max(mx.y, p.p.y)};
            }
            // Widened by the full width although drawTrail reaches only half of it to each side,
            // which leaves room to spare.
            mn -= Vec2{t->width, t->width};
            mx += Vec2{t->width, t->width};
            if (!inView(mn, mx)) {
                ++stats_.culled;
                continue;
            }
            break;
        }
        case Renderable::Kind::Label: {
            auto* l = static_cast<TextLabel*>(r);
            if (l->text.empty()) continue;
            Vec3 p = o->position();
            const Vec2 h = labelCullHalf(*l);
            if (!inView({p.x - h.x, p.y - h.y}, {p.x + h.x, p.y + h.y})) {
                ++stats_.culled;
                continue;
            }
            break;
        }
        case Renderable::Kind::Skeleton: {
            auto* k = static_cast<Skeleton*>(r);
            Vec3 p;
            Vec2 sc;
            o->positionAndScale(p, sc);
            const float rad = skeletonCullHalf(*k, sc);
            if (!inView({p.x - rad, p.y - rad}, {p.x + rad, p.y + rad})) {
                ++stats_.culled;
                continue;
            }
            break;
        }
        case Renderable::Kind::Other:
            continue;
        }
        // The sort keys are copied into the item, so sorting does not have to load each
        // renderable. The pointer is a bare one: items_ is good only while these renderables live.
        items_.push_back({r->sortingLayer(), r->sortingOrder, r->serial(), r, kind});
    }
    // Published even if nothing was in view, so sprites stamped in an earlier frame stop being
    // visible.
    if (marks) detail::setDrawnFrame(&scene_, stamp);
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        // Serials are unique, so no two items tie and the order is the same every frame without a
        // stable sort.
        return a.serial < b.serial;
    });
    stats_.drawn = static_cast<int>(items_.size());
    return true;
}

void RenderWorld::render() {
    updateScreenSize();
    setupCamera();
    // Only here is the clock taken. redraw keeps this value, so trail ages and overlay layouts are
    // those of the last rendered frame.
    time_ = scene_.time().time;
    collect();
    // Remembers that a frame was collected but not painted, so that captureFrame can paint it when
    // asked.
    undrawn_ = !headless() && !drawing_;
    if (headless() || !drawing_) {
        for (RenderOverlay* o : overlays_)
            o->layoutOverlay(screen_, time_);
        return;
    }
    draw();
}

// Paints again even while drawing_ is off, with the current camera and screen size but without
// marking anything as seen.
void RenderWorld::redraw() {
    updateScreenSize();
    setupCamera();
    collect(false);
    if (headless()) {
        for (RenderOverlay* o : overlays_)
            o->layoutOverlay(screen_, time_);
        return;
    }
    draw();
}

void RenderWorld::draw() {
    undrawn_ = false;
    // The painter's counter runs on from frame to frame, so this frame's share is the difference
    // taken at the end.
    const std::uint64_t calls0 = painter_->drawCalls();
    SDL_Renderer* r = renderer();
    SDL_SetRenderTarget(r, nullptr);
    painter_->beginFrame();
    painter_->setClip(nullptr);
    // Laid out first: the first overlay may open with a veil over the world, folded
    // into the world's drawing.
    for (RenderOverlay* o : overlays_)
        o->layoutOverlay(screen_, time_);
    const bool folded = !overlays_.empty() && overlays_.front()->foldLeadingVeil(*painter_);
    drawBackground();
    for (const Item& it : items_) {
        switch (it.kind) {
        case Renderable::Kind::Sprite:
            drawSprite(*static_cast<Sprite*>(it.r));
            break;
        case Renderable::Kind::Trail:
            drawTrail(*static_cast<Trail*>(it.r));
            break;
        case Renderable::Kind::Label:
            drawLabel(*static_cast<TextLabel*>(it.r));
            break;
        case Renderable::Kind::Skeleton:
            drawSkeleton(*static_cast<Skeleton*>(it.r));
            break;
        default:
            break;
        }
    }
    // The veil covers the world but not the overlays, so it has to end between the two.
    if (folded) painter_->endVeil();
    for (RenderOverlay* o : overlays_)
        o->drawOverlay(*painter_);
    // Flushed before the counter is read, so that whatever the flush sends is counted with this
    // frame.
    painter_->flush();
    painter_->setClip(nullptr);
    stats_.drawCalls = painter_->drawCalls() - calls0;
}

void RenderWorld::drawBackground() {
    const float W = screen_.x, H = screen_.y;
    if (showGrid && gridSpacing > 0) {
        const float sp = gridSpacing;
        const float lw = std::max(1.0f, std::round(ppu_ * 0.04f));
        const Color minor = lighten(background_, 0.075f);
        const Color major = lighten(background_, 0.12f);
        // The returned set points into v. That is why each pass has a vector of its own, which
        // must stay untouched until clearAndFill has run.
        auto lines = [&](bool majorPass, std::vector<PixelRect>& v) {
            v.clear();
            // Rounded outwards so the edges are covered: a view from -17.8 to 17.8 at spacing 1
            // takes lines -18 to 18.
            const long kx0 = static_cast<long>(std::floor(viewMin_.x / sp)),
                       kx1 = static_cast<long>(std::ceil(viewMax_.x / sp));
            const long ky0 = static_cast<long>(std::floor(viewMin_.y / sp)),
                       ky1 = static_cast<long>(std::ceil(viewMax_.y / sp));
            for (long k = kx0; k <= kx1 && v.size() < v.capacity(); ++k) {
                // Every fifth line counted from the world's origin is a major one. This works for
                // negative k as well, since -5 % 5 is 0.
                if (((k % 5) == 0) != majorPass) continue;
                // Centred on its coordinate, then rounded to a whole pixel so the lines keep an
                // even look as the camera moves.
                float x = std::round(worldToScreen({k * sp, 0}).x - lw * 0.5f);
                v.push_back({x, 0, lw, H});
            }
            for (long k = ky0; k <= ky1 && v.size() < v.capacity(); ++k) {
                if (((k % 5) == 0) != majorPass) continue;
                float y = std::round(worldToScreen({0, k * sp}).y - lw * 0.5f);
                v.push_back({0, y, W, lw});
            }
            const Color c = majorPass ? major : minor;
            return Painter::RectSet{v.data(), static_cast<int>(v.size()), Color{c.r, c.g, c.b, 1}};
        };
        // The minor lines, then the major ones over them, drawn with the clear.
        const Painter::RectSet sets[2] = {lines(false, gridLines_), lines(true, majorGridLines_)};
        painter_->clearAndFill(background_, sets, 2);
    } else {
        painter_->clear(background_);
    }

    if (hasArena_) {
        Vec2 a = worldToScreen({arenaMin_.x, arenaMax_.y}); // top-left on screen
        Vec2 b = worldToScreen({arenaMax_.x, arenaMin_.y}); // bottom-right
        const Color outside{0.0f, 0.0f, 0.02f, 0.45f};
        // Four bands around the arena, clipped to the screen.
        float top = std::clamp(a.y, 0.0f, H), bottom = std::clamp(b.y, 0.0f, H);
        // An edge beyond the screen is clamped to the border, so a band with nothing to cover gets
        // zero size.
        float left = std::clamp(a.x, 0.0f, W), right = std::clamp(b.x, 0.0f, W);
        painter_->fillRect({0, 0, W, top}, outside);
        painter_->fillRect({0, bottom, W, H - bottom}, outside);
        // The side bands run only between the top and bottom ones. The colour is translucent, and
        // an overlap would darken the corners twice.
        painter_->fillRect({0, top, left, bottom - top}, outside);
        painter_->fillRect({right, top, W - right, bottom - top}, outside);
        // A darker band along the inside of the edge, and a lit rim.
        const float band = std::max(4.0f, ppu_ * 0.6f);
        const Color shade{0.0f, 0.0f, 0.02f, 0.18f};
        painter_->fillRect({a.x, a.y, b.x - a.x, band}, shade);
        painter_->fillRect({a.x, b.y - band, b.x - a.x, band}, shade);
        // Shortened by a band at each end, so that the corners are not shaded twice.
        painter_->fillRect({a.x, a.y + band, band, b.y - a.y - 2 * band}, shade);
        painter_->fillRect({b.x - band, a.y + band, band, b.y - a.y - 2 * band}, shade);
        // The rim lies just outside the arena's edge. At 36 pixels a unit it is 3 pixels wide and
        // the inner band 21.6.
        const float rim = std::max(2.0f, std::round(ppu_ * 0.08f));
        const Color rc{0.36f, 0.47f, 0.66f, 0.85f};
        painter_->fillRect({a.x - rim, a.y - rim, b.x - a.x + 2 * rim, rim}, rc);
        painter_->fillRect({a.x - rim, b.y, b.x - a.x + 2 * rim, rim}, rc);
        painter_->fillRect({a.x - rim, a.y, rim, b.y - a.y}, rc);
        painter_->fillRect({b.x, a.y, rim, b.y - a.y}, rc);
    }
}

// hx and hy are the shape's half axes in screen pixels and carry its turn, scale and mirroring.
// For a lance with hx = (50, 0), the tip is centred 40 pixels to the left with a half width of 10,
// so it ends exactly where the shaft does.
void drawShape(Painter& painter, Shape shape, Vec2 centre, Vec2 hx, Vec2 hy, Color color) {
    const ShapePasses& sp = passesFor(shape);
    for (int i = 0; i < sp.n; ++i) {
        const Pass& p = sp.p[i];
        Color c = tinted(p, color);
        if (c.a <= 0.002f) continue;
        // Screen y grows down while local y grows up: hy points to local +y.
        Vec2 pc = centre + hx * p.offset.x + hy * p.offset.y;
        Vec2 ex = hx * p.scale.x, ey = hy * p.scale.y;
        // Corners go round from local top left: top right, bottom right, bottom left. drawSkeleton
        // builds its quads in the same order.
        std::array<Vec2, 4> q = {pc - ex + ey, pc + ex + ey, pc + ex - ey, pc - ex - ey};
        painter.drawArt(p.art, q, c, p.blend);
    }
}

void RenderWorld::drawSprite(Sprite& s) {
    const Affine2 m = s.gameObject()->worldMatrix();
    const Vec2 half = s.size * 0.5f;
    const Vec2 c = worldToScreen(m.apply(s.offset));
    // Half axes as vectors: the object's place is already in the centre and must not be added
    // again.
    const Vec2 ax = m.applyVector({half.x, 0}), ay = m.applyVector({0, half.y});
    // World vectors to screen vectors (y flips).
    drawShape(*painter_, s.shape, c, Vec2{ax.x, -ax.y} * ppu_, Vec2{ay.x, -ay.y} * ppu_, s.color);
}

void RenderWorld::drawTrail(Trail& t) {
    const auto& pts = t.points();
    const size_t n = pts.size();
    if (n < 2) return;
    // Screen points at least a few pixels apart (the newest always kept).
    constexpr float MIN_STEP = 6.0f;
    trailScreen_.clear();
    trailIndex_.clear();
    for (size_t i = 0; i < n; ++i) {
        Vec2 s = worldToScreen(pts[i].p);
        // With points at 0, 4, 8 and 9 pixels, the one at 4 is dropped, 8 is kept, and 9 is kept
        // as the newest, so the trail still ends at its head.
        if (!trailScreen_.empty() && i + 1 < n && (s - trailScreen_.back()).sqrLength() < MIN_STEP * MIN_STEP)
            continue;
        trailScreen_.push_back(s);
        // Remembers which point was kept, since its time is needed for the age below.
        trailIndex_.push_back(i);
    }
    const size_t m = trailScreen_.size();
    if (m < 2) return;
    quadCorners_.clear();
    quadColours_.clear();
    const float hwWorld = t.width * 0.5f;
    // Each segment one flat quad in one colour (its middle age): filled span by
    // span, far cheaper than shaded triangles, and the steps are a few pixels.
    Vec2 prevL, prevR;
    float prevAge = 0;
    for (size_t k = 0; k < m; ++k) {
        const Vec2 s = trailScreen_[k];
        // The direction runs from the previous kept point to the next, which smooths the joints;
        // at either end the point itself stands in for the missing neighbour.
        const Vec2 d =
            (trailScreen_[k + 1 < m ? k + 1 : m - 1] - trailScreen_[k > 0 ? k - 1 : 0]).normalized();
        const Vec2 nrm{-d.y, d.x};
        // 0 for a new point and 1 for one about to expire. A lifetime of zero or less gives 0
        // instead of dividing by it.
        const float age = t.time > 0 ? clamp01(float(time_ - pts[trailIndex_[k]].t) / t.time) : 0.0f;
        // At the oldest end 55 % of the width is left: with width 0.6 at 36 pixels a unit, the
        // half width goes from 10.8 down to 5.94.
        const float hw = hwWorld * ppu_ * (1.0f - 0.45f * age); // older: narrower
        const Vec2 l = s + nrm * hw, r = s - nrm * hw;
        // The first point only sets the starting edge. Each later quad begins on the edge the one
        // before ended with, so no gaps open at bends.
        if (k > 0) {
            quadColours_.push_back(lerpColor(t.startColor, t.endColor, (age + prevAge) * 0.5f));
            quadCorners_.insert(quadCorners_.end(), {prevL, prevR, r, l});
        }
        prevL = l;
        prevR = r;
        prevAge = age;
    }
    painter_->flatQuads(quadCorners_.data(), quadColours_.data(), int(quadColours_.size()));
}

void RenderWorld::drawLabel(TextLabel& l) {
    Vec3 p = l.gameObject()->position();
    Vec2 s = worldToScreen({p.x, p.y});
    float px = l.height * ppu_;
    // Text under four pixels high is left out, though collect has already counted the label as
    // drawn.
    if (px < 4) return;
    painter_->drawText(l.text, px, l.bold, l.outline, l.color, s, 0.5f, 0.5f, 1);
}

void RenderWorld::drawSkeleton(Skeleton& k) {
    GameObject* o = k.gameObject();
    Vec3 p;
    Vec2 sc;
    o->positionAndScale(p, sc);
    const float rad = k.radius * std::max(std::fabs(sc.x), std::fabs(sc.y));
    // bobOffset is based on the unscaled radius, so it is brought to the object's scale here. The
    // lower bound avoids dividing by a radius of zero.
    const float bob = k.bobOffset() * (rad / std::max(k.radius, 1e-4f));
    const Skeleton::Slot* guy = k.findSlot("guy");
    const Color gc = guy ? guy->color : Color::white();
    auto quad = [&](Vec2 c, Vec2 e) {
        return std::array<Vec2, 4>{
            worldToScreen({c.x - e.x, c.y + e.y}), worldToScreen({c.x + e.x, c.y + e.y}),
            worldToScreen({c.x + e.x, c.y - e.y}), worldToScreen({c.x - e.x, c.y - e.y})};
    };
    // At the top of the bob, 0.06 of the radius, the shadow has 0.964 of its size. Its place does
    // not follow the bob.
    if (k.isShadow) {
        // The shadow shrinks a touch while the head bobs up.
        float s = 1.0f - 0.6f * bob / std::max(rad, 1e-4f);
        painter_->drawArt(ArtId::Shadow, quad({p.x, p.y - rad * 0.08f}, {rad * 1.15f * s, rad * 0.62f * s}),
                          Color{0, 0, 0, 0.42f * gc.a});
        return;
    }
    const Vec2 c{p.x, p.y + bob};
    painter_->drawArt(ArtId::Disc, quad(c, {rad, rad}), gc);
    painter_->drawArt(ArtId::Highlight,
                      quad({c.x - rad * 0.32f, c.y + rad * 0.34f}, {rad * 0.42f, rad * 0.42f}),
                      Color{1, 1, 1, 0.3f * gc.a});
    // The crown slot starts with alpha 0, so no crown is drawn until the slot is given a visible
    // colour.
    if (const Skeleton::Slot* crown = k.findSlot("crown"); crown && crown->color.a > 0.002f) {
        painter_->drawArt(ArtId::Crown, quad({c.x, c.y + rad * 1.02f}, {rad * 0.72f, rad * 0.6f}),
                          crown->color);
    }
}

Image RenderWorld::captureFrame() {
    Image img(static_cast<int>(screen_.x), static_cast<int>(screen_.y), 3);
    if (SDL_Renderer* r = renderer()) {
        // Pixels can be read back only once painted, so a frame skipped while drawing was off is
        // painted now from the items already collected.
        if (undrawn_) draw();
        SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB24, img.px.data(), img.w * 3);
        return img;
    }
    // Without a renderer the picture is just the background colour of the last camera setup, at
    // the full screen size.
    const std::uint8_t bg[3] = {u8(background_.r), u8(background_.g), u8(background_.b)};
    for (size_t i = 0; i < img.px.size(); i += 3) {
        img.px[i] = bg[0];
        img.px[i + 1] = bg[1];
        img.px[i + 2] = bg[2];
    }
    return img;
}

} // namespace vl
