#include "platform/render/Render.h"

#include <new>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/TrailPoints.h"

namespace vl {

namespace {
constexpr std::string_view LAYER_NAMES[SORTING_LAYER_COUNT] = {
    "Background", "Default", "Pieces", "Knights", "Effects", "PlayerName", "Overlay"};

std::uint64_t gSerial = 0;
// The listed renderables and their objects, index for index, and whether each was put
// where it stands (appended, or moved into a gap) since the list was last put in memory
// order: the others are still in that order among themselves.
struct ListEntry {
    GameObject* o;
    Renderable* r;
    CullGroup* g;
};
struct Listing {
    std::vector<Renderable*> renderables;
    std::vector<GameObject*> objects;
    std::vector<CullGroup*> groups;
    std::vector<std::uint8_t> placed;
    size_t placedCount = 0;
    // What the groups were found under: the cull groups' changes, the last parent change.
    std::uint64_t groupChanges = 0, parentChange = 0;
    // Scratch of the tidying, kept so that a warm list is tidied without allocating.
    std::vector<ListEntry> kept, moved;
    Listing() {
        renderables.reserve(4096);
        objects.reserve(4096);
        groups.reserve(4096);
        placed.reserve(4096);
        kept.reserve(4096);
        moved.reserve(4096);
    }
};
Listing& listing() {
    static Listing l;
    return l;
}

struct DrawnStamp {
    const void* scene;
    std::uint64_t stamp;
};
std::vector<DrawnStamp>& stamps() {
    static std::vector<DrawnStamp> s;
    return s;
}
std::uint64_t gStamp = 0;
std::uint64_t gGroupChanges = 0;

// The walk starts at the renderable's own object and goes up the parents, so the nearest group
// wins over one further up.
CullGroup* groupOf(const Renderable& r) {
    if (r.kind() == Renderable::Kind::Trail) return nullptr;
    for (const GameObject* o = r.gameObject(); o; o = o->parent())
        if (auto* g = o->getComponent<CullGroup>()) return g;
    return nullptr;
}
} // namespace

int sortingLayerIndex(std::string_view name) {
    for (int i = 0; i < SORTING_LAYER_COUNT; ++i) {
        if (LAYER_NAMES[i] == name) return i;
    }
    return 1;
}

namespace detail {
// The scene pointer is just a key compared by address, never dereferenced here. A scene without an
// entry reads back as stamp 0.
void setDrawnFrame(const void* scene, std::uint64_t stamp) {
    for (auto& s : stamps()) {
        if (s.scene == scene) {
            s.stamp = stamp;
            return;
        }
    }
    stamps().push_back({scene, stamp});
}
std::uint64_t drawnFrame(const void* scene) {
    for (auto& s : stamps()) {
        if (s.scene == scene) return s.stamp;
    }
    return 0;
}
// Incremented before it is returned, so the first stamp is 1 and 0 stays free to mean never drawn.
std::uint64_t nextFrameStamp() { return ++gStamp; }
} // namespace detail

// ---- Renderable ---------------------------------------------------------------

Renderable::Renderable(Kind kind) : kind_(kind), serial_(++gSerial) {}
// A copy gets a serial of its own, and listIndex_ keeps its default of -1: it is not listed until
// it is enabled itself.
Renderable::Renderable(const Renderable& o)
    : Component(o), sortingOrder(o.sortingOrder), kind_(o.kind_), layer_(o.layer_), serial_(++gSerial) {}
Renderable::~Renderable() { unlist(); }

const std::vector<Renderable*>& Renderable::listed() { return listing().renderables; }
const std::vector<GameObject*>& Renderable::listedObjects() { return listing().objects; }
const std::vector<CullGroup*>& Renderable::listedGroups() { return listing().groups; }

void Renderable::regroupListed() {
    Listing& l = listing();
    if (l.groupChanges == gGroupChanges && l.parentChange == GameObject::lastParentChange()) return;
    l.groupChanges = gGroupChanges;
    l.parentChange = GameObject::lastParentChange();
    for (size_t i = 0; i < l.renderables.size(); ++i)
        l.groups[i] = groupOf(*l.renderables[i]);
}

void Renderable::onEnable() {
    // The index guards against a second entry when an already listed renderable is enabled again;
    // enabledChanged still runs.
    if (listIndex_ < 0) {
        Listing& l = listing();
        listIndex_ = static_cast<std::int64_t>(l.renderables.size());
        l.renderables.push_back(this);
        l.objects.push_back(gameObject());
        l.groups.push_back(groupOf(*this));
        l.placed.push_back(1);
        ++l.placedCount;
        // The tidying's scratch grows with the list, not in the frame that tidies it.
        if (l.kept.capacity() < l.renderables.capacity()) {
            l.kept.reserve(l.renderables.capacity());
            l.moved.reserve(l.renderables.capacity());
        }
    }
    enabledChanged(true);
}

void Renderable::onDisable() {
    unlist();
    enabledChanged(false);
}

void Renderable::onDestroy() { unlist(); }

// Removal fills the gap with the last entry, so it costs the same at any list length. Calling it
// again does nothing, which lets disable, destroy and the destructor each call it.
void Renderable::unlist() {
    if (listIndex_ < 0) return;
    Listing& l = listing();
    const auto at = static_cast<size_t>(listIndex_);
    l.placedCount -= l.placed[at];
    if (at + 1 < l.renderables.size()) {
        Renderable* last = l.renderables.back();
        l.renderables[at] = last;
        l.objects[at] = l.objects.back();
        l.groups[at] = l.groups.back();
        // The moved entry is now out of memory order. It adds 1 to the count if it was not marked
        // before, and 0 if it was already counted.
        l.placedCount += 1 - l.placed.back();
        l.placed[at] = 1;
        last->listIndex_ = listIndex_;
    }
    l.renderables.pop_back();
    l.objects.pop_back();
    l.groups.pop_back();
    l.placed.pop_back();
    listIndex_ = -1;
}

void Renderable::tidyListed() {
    Listing& l = listing();
    const size_t n = l.renderables.size();
    // Tidies once at least an eighth of the list is out of place: with 4000 entries, 499 placed
    // ones return here and 500 go on.
    if (l.placedCount * 8 < n) return;
    const auto before = [](const ListEntry& a, const ListEntry& b) {
        const auto ao = reinterpret_cast<std::uintptr_t>(a.o), bo = reinterpret_cast<std::uintptr_t>(b.o);
        if (ao != bo) return ao < bo;
        return reinterpret_cast<std::uintptr_t>(a.r) < reinterpret_cast<std::uintptr_t>(b.r);
    };
    // The ones never placed since are in order already: only those placed are sorted,
    // then the two merged.
    l.kept.clear();
    l.moved.clear();
    for (size_t i = 0; i < n; ++i)
        (l.placed[i] ? l.moved : l.kept).push_back({l.objects[i], l.renderables[i], l.groups[i]});
    std::sort(l.moved.begin(), l.moved.end(), before);
    size_t k = 0, m = 0;
    for (size_t i = 0; i < n; ++i) {
        // Takes from kept when moved is used up or its next entry does not come first; otherwise
        // from moved, which also covers kept running out.
        const bool fromKept = m == l.moved.size() || (k < l.kept.size() && !before(l.moved[m], l.kept[k]));
        const ListEntry e = fromKept ? l.kept[k++] : l.moved[m++];
        l.objects[i] = e.o;
        l.renderables[i] = e.r;
        l.groups[i] = e.g;
        l.placed[i] = 0;
        e.r->listIndex_ = static_cast<std::int64_t>(i);
    }
    l.placedCount = 0;
}

// ---- CullGroup ----------------------------------------------------------------

// A group that comes or goes changes the groups of the renderables below it: they are
// found again before the next frame is culled.
void CullGroup::awake() { ++gGroupChanges; }
CullGroup::~CullGroup() { ++gGroupChanges; }

// ---- Sprite -------------------------------------------------------------------

bool Sprite::isVisible() const {
    // Without the zero test, a sprite never drawn would match the 0 that drawnFrame gives for a
    // scene never drawn.
    if (visibleFrame == 0 || !gameObject()) return false;
    return visibleFrame == detail::drawnFrame(gameObject()->scene());
}

// ---- Trail --------------------------------------------------------------------

Trail::Trail() : Behaviour(Kind::Trail) {
    static_assert(sizeof(detail::TrailPoints) == POINTS_BYTES && alignof(detail::TrailPoints) <= 8,
                  "Trail::POINTS_BYTES is the size of its points");
    new (pointsStore_) detail::TrailPoints();
}
// A copy starts without points, in a ring of its own.
Trail::Trail(const Trail& o)
    : Behaviour<Trail, Renderable>(o), time(o.time), startColor(o.startColor), endColor(o.endColor),
      width(o.width), minVertexDistance(o.minVertexDistance), emitting(o.emitting) {
    new (pointsStore_) detail::TrailPoints();
}
Trail::~Trail() { ring().~TrailPoints(); }

void Trail::clearPoints() { ring().clear(); }

void Trail::enabledChanged(bool) { ring().clear(); }

void Trail::lateUpdate() {
    detail::TrailPoints& points = ring();
    if (!emitting) {
        points.clear();
        return;
    }
    Scene* s = scene();
    const double now = s ? s->time().time : 0.0;
    // Drop expired points from the front.
    size_t drop = 0;
    while (drop < points.size() && now - points[drop].t > time)
        ++drop;
    points.dropOldest(drop);
    Vec3 p3 = gameObject()->position();
    Vec2 p{p3.x, p3.y};
    if (!points.empty() && (p - points.back().p).sqrLength() < minVertexDistance * minVertexDistance) {
        // Keep the head glued to the object without adding a point.
        if (points.size() >= 2) points.moveNewest({p, now});
        updateCover(drop > 0, p);
        return;
    }
    const bool full = points.size() >= MAX_POINTS;
    points.push({p, now});
    updateCover(drop > 0 || full, p);
}

void Trail::updateCover(bool dropped, Vec2 p) {
    const detail::TrailPoints& points = ring();
    if (points.empty()) return;
    if (dropped || points.size() == 1) {
        cover_ = points.cover();
        return;
    }
    detail::TrailPoints::join(cover_, {p, p});
}

// ---- Skeleton -----------------------------------------------------------------

Skeleton::Skeleton() : Behaviour(Kind::Skeleton) {
    slots = {{"guy", Color::white()}, {"crown", Color{1, 1, 1, 0}}};
}

Skeleton::Slot* Skeleton::findSlot(std::string_view name) {
    for (auto& s : slots) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

double Skeleton::now() const {
    const Scene* s = scene();
    return s ? s->time().time : 0.0;
}

// The wrap is done in double before narrowing, so the float keeps its fine steps however long the
// scene has run.
float Skeleton::phase() const {
    return static_cast<float>(std::fmod(phaseAt_ + (now() - since_) * timeScale_, 1000.0));
}

// phase() must run first, as it reads the old speed and start time. Going from speed 1 to 2 at
// time 10 stores phase 10, and time 11 then gives 12 without a jump.
void Skeleton::setTimeScale(float timeScale) {
    phaseAt_ = phase();
    since_ = now();
    timeScale_ = timeScale;
}

// The swing is 6% of the radius either way: at radius 0.6 and phase 0.25 the sine is 1 and the
// offset 0.036.
float Skeleton::bobOffset() const { return std::sin(phase() * 2.0f * PI) * radius * 0.06f; }

// ---- Camera -------------------------------------------------------------------

Camera* Camera::main = nullptr;

// The first camera to wake stays main. When it is destroyed main becomes null, and a camera
// already awake does not take over.
void Camera::awake() {
    if (!main) main = this;
}

void Camera::onDestroy() {
    if (main == this) main = nullptr;
}

float Camera::halfHeight(float aspect) const {
    // The reference shape keeps its size to the bit: seeded matches read what is in view.
    if (!(aspect > 0) || !(referenceAspect > 0) || aspect == referenceAspect) return orthographicSize;
    return orthographicSize * std::sqrt(referenceAspect / aspect);
}

void Camera::worldBounds(float aspect, Vec2& min, Vec2& max) const {
    Vec3 p = gameObject() ? gameObject()->position() : Vec3{};
    float h = halfHeight(aspect);
    float w = h * aspect;
    min = {p.x - w, p.y - h};
    max = {p.x + w, p.y + h};
}

void Camera::seenBounds(Vec2& min, Vec2& max) const {
    // A view of aspect a has half-sides o*sqrt(r*a) across and o*sqrt(r/a) up: both are
    // largest at the ends of the range, and equal there.
    const Vec3 p = gameObject() ? gameObject()->position() : Vec3{};
    const float r = referenceAspect > 0 ? referenceAspect : 1;
    const float half = orthographicSize * std::sqrt(r * SEEN_SHAPES);
    min = {p.x - half, p.y - half};
    max = {p.x + half, p.y + half};
}

Vec2 Camera::drawnShift(float aspect) const {
    if (placeOnScreen.x == 0.5f && placeOnScreen.y == 0.5f) return {0, 0};
    const float h = halfHeight(aspect);
    return {(0.5f - placeOnScreen.x) * 2 * h * aspect, (placeOnScreen.y - 0.5f) * 2 * h};
}

void Camera::drawnBounds(float aspect, Vec2& min, Vec2& max) const {
    worldBounds(aspect, min, max);
    const Vec2 s = drawnShift(aspect);
    min += s;
    max += s;
}

} // namespace vl
