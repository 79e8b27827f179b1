#include "platform/render/Render.h"

#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace vl {

namespace {
constexpr std::string_view kLayerNames[kSortingLayerCount] = {"Background", "Default",    "Pieces", "Knights",
                                                              "Effects",    "PlayerName", "Overlay"};

std::uint64_t gSerial = 0;
std::vector<Renderable*>& list() {
    static std::vector<Renderable*> l = [] {
        std::vector<Renderable*> v;
        v.reserve(4096);
        return v;
    }();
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
} // namespace

int sortingLayerIndex(std::string_view name) {
    for (int i = 0; i < kSortingLayerCount; ++i) {
        if (kLayerNames[i] == name) return i;
    }
    return 1;
}

namespace detail {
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
std::uint64_t nextFrameStamp() { return ++gStamp; }
} // namespace detail

// ---- Renderable ---------------------------------------------------------------

Renderable::Renderable(Kind kind) : kind_(kind), serial_(++gSerial) {}
Renderable::Renderable(const Renderable& o)
    : Component(o), sortingOrder(o.sortingOrder), kind_(o.kind_), layer_(o.layer_), serial_(++gSerial) {}
Renderable::~Renderable() { unlist(); }

const std::vector<Renderable*>& Renderable::listed() { return list(); }

void Renderable::onEnable() {
    if (listIndex_ < 0) {
        listIndex_ = static_cast<std::int64_t>(list().size());
        list().push_back(this);
    }
    enabledChanged(true);
}

void Renderable::onDisable() {
    unlist();
    enabledChanged(false);
}

void Renderable::onDestroy() { unlist(); }

void Renderable::unlist() {
    if (listIndex_ < 0) return;
    auto& l = list();
    Renderable* last = l.back();
    l[static_cast<size_t>(listIndex_)] = last;
    last->listIndex_ = listIndex_;
    l.pop_back();
    listIndex_ = -1;
}

// ---- Sprite -------------------------------------------------------------------

bool Sprite::isVisible() const {
    if (visibleFrame == 0 || !gameObject()) return false;
    return visibleFrame == detail::drawnFrame(gameObject()->scene());
}

// ---- Trail --------------------------------------------------------------------

Trail::Trail() : Behaviour(Kind::Trail) { points_.reserve(kMaxPoints); }
Trail::Trail(const Trail& o)
    : Behaviour<Trail, Renderable>(o), time(o.time), startColor(o.startColor), endColor(o.endColor),
      width(o.width), minVertexDistance(o.minVertexDistance), emitting(o.emitting) {
    points_.reserve(kMaxPoints);
}

void Trail::clearPoints() { points_.clear(); }

void Trail::enabledChanged(bool) { points_.clear(); }

void Trail::lateUpdate() {
    if (!emitting) {
        points_.clear();
        return;
    }
    Scene* s = scene();
    const double now = s ? s->time().time : 0.0;
    // Drop expired points from the front.
    size_t drop = 0;
    while (drop < points_.size() && now - points_[drop].t > time)
        ++drop;
    if (drop > 0) points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(drop));
    Vec3 p3 = gameObject()->position();
    Vec2 p{p3.x, p3.y};
    if (!points_.empty() && (p - points_.back().p).sqrLength() < minVertexDistance * minVertexDistance) {
        // Keep the head glued to the object without adding a point.
        if (points_.size() >= 2) {
            points_.back().p = p;
            points_.back().t = now;
        }
        return;
    }
    if (points_.size() >= kMaxPoints) points_.erase(points_.begin());
    points_.push_back({p, now});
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

void Skeleton::update() {
    phase += deltaTime() * timeScale;
    if (phase > 1000.0f) phase -= 1000.0f;
}

float Skeleton::bobOffset() const { return std::sin(phase * 2.0f * PI) * radius * 0.06f; }

// ---- Camera -------------------------------------------------------------------

Camera* Camera::main = nullptr;

void Camera::awake() {
    if (!main) main = this;
}

void Camera::onDestroy() {
    if (main == this) main = nullptr;
}

void Camera::worldBounds(float aspect, Vec2& min, Vec2& max) const {
    Vec3 p = gameObject() ? gameObject()->position() : Vec3{};
    float h = orthographicSize;
    float w = h * aspect;
    min = {p.x - w, p.y - h};
    max = {p.x + w, p.y + h};
}

} // namespace vl
