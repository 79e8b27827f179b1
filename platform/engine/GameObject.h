#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/LookAhead.h"
#include "platform/engine/Math.h"

namespace vl {

class Scene;

// Told at once of each change of an object's transform (its own local one, or its
// parent), of its layer, and of its end, while it listens (see "Changes" below).
class ChangeListener {
public:
    virtual void objectChanged(GameObject& object) = 0;

protected:
    ~ChangeListener() = default;
};

// A 2D affine map with a separate depth, the world matrix of a transform.
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0; // x' = a x + c y + tx; y' = b x + d y + ty
    float z = 0, sz = 1;
    [[nodiscard]] Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    [[nodiscard]] Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    [[nodiscard]] Affine2 operator*(const Affine2& o) const {
        Affine2 r;
        r.a = a * o.a + c * o.b;
        r.b = b * o.a + d * o.b;
        r.c = a * o.c + c * o.d;
        r.d = b * o.c + d * o.d;
        r.tx = a * o.tx + c * o.ty + tx;
        r.ty = b * o.tx + d * o.ty + ty;
        r.z = z + sz * o.z;
        r.sz = sz * o.sz;
        return r;
    }
    [[nodiscard]] Affine2 inverse() const;
};

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    [[nodiscard]] const std::string& name() const { return name_; }
    // Stamped on the scene (Scene::lastRename), so that a lookup by name knows when to look again.
    void setName(std::string_view name);
    [[nodiscard]] const std::string& tag() const { return tag_; }
    void setTag(std::string_view tag) { tag_.assign(tag); }
    [[nodiscard]] bool compareTag(std::string_view tag) const { return tag_ == tag; }

    [[nodiscard]] Scene* scene() const { return scene_; }

    // Activity: the own flag, and the flag with every parent's taken into account.
    [[nodiscard]] bool activeSelf() const { return activeSelf_; }
    [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }
    // Runs the enable or disable steps of the affected components inside the call.
    void setActive(bool active);

    // Hierarchy.
    [[nodiscard]] GameObject* parent() const { return parent_; }
    [[nodiscard]] const std::vector<GameObject*>& children() const { return children_; }
    [[nodiscard]] GameObject* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    [[nodiscard]] size_t childCount() const { return children_.size(); }
    void setParent(GameObject* parent, bool keepWorldPosition = false);
    // Depth-first search of the descendants by name.
    [[nodiscard]] GameObject* findChild(std::string_view name) const;
    [[nodiscard]] bool isAncestorOf(const GameObject* other) const;

    // Transform: local values, and world values derived through the parents. Every
    // local change goes through a setter, so that this object's cached world matrix is
    // marked for recomputing (its descendants notice on their next read, see worldMatrix).
    [[nodiscard]] const Vec3& localPosition() const { return localPosition_; }
    [[nodiscard]] const Quat& localRotation() const { return localRotation_; }
    [[nodiscard]] const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p) {
        localPosition_ = p;
        localChanged();
    }
    void setLocalRotation(Quat q) {
        localRotation_ = q;
        localChanged();
    }
    void setLocalScale(Vec3 s) {
        localScale_ = s;
        localChanged();
    }

    [[nodiscard]] Affine2 localMatrix() const {
        const float cs = localRotation_.w * localRotation_.w - localRotation_.z * localRotation_.z;
        const float sn = 2.0f * localRotation_.w * localRotation_.z;
        Affine2 m;
        m.a = cs * localScale_.x;
        m.b = sn * localScale_.x;
        m.c = -sn * localScale_.y;
        m.d = cs * localScale_.y;
        m.tx = localPosition_.x;
        m.ty = localPosition_.y;
        m.z = localPosition_.z;
        m.sz = localScale_.z;
        return m;
    }
    // The parent's world matrix times the local one, kept until a local transform on the
    // way up changes or the object changes parent. For an object two or more levels
    // below the root its bits may differ from those of position() and the other walks
    // below, which take the parents nearest first: it is for drawing and culling, not
    // for game logic (a root object or a root's child gets the same bits either way).
    [[nodiscard]] Affine2 worldMatrix() const { return upToDateWorld(); }
    [[nodiscard]] Vec3 position() const;
    void setPosition(Vec3 world);
    // The local position setPosition(world) would give the object, bit for bit.
    [[nodiscard]] Vec3 localPositionFor(Vec3 world) const;
    [[nodiscard]] Quat rotation() const;
    void setRotation(Quat world);
    [[nodiscard]] Vec2 lossyScale() const;
    // position() and lossyScale() together, in one walk up the parents (the same bits).
    void positionAndScale(Vec3& position, Vec2& scale) const;
    [[nodiscard]] Vec2 transformPoint(Vec2 local) const { return worldMatrix().apply(local); }
    // Asks the memory for each line of this object (not its parents) that worldMatrix(),
    // position() and activeInHierarchy() read: a stage of a LookAhead over many objects.
    void prefetchTransform() const {
        const char* at = reinterpret_cast<const char*>(this);
        askFor(at, at + 64, at + 127);
    }

    // Changes, and how what was worked out from them hears of them.
    //
    // One clock, shared by every scene, stamps the changes the engine keeps track of, in
    // the order they happen. A cache keeps the stamp it was worked out at (changeStamp)
    // and later asks whether what it read changed after it:
    //  - transformChangedSince(s): this object's world transform, at any depth (its own
    //    local transform or parent, or a parent's); transformStamp() is its own part;
    //  - lastParentChange(): a change of any object's parent;
    //  - Scene::lastRename(), Scene::lastWatchedMove(): a rename of any object of the
    //    scene, a move of any object watched there (watchMoves).
    // Two others are told instead of asked: a keeper of many objects counts their
    // changes of activity (countActivityIn), and one listener (setChangeListener) hears
    // at once of each change of transform or layer, and of the end.
    [[nodiscard]] static std::uint64_t changeStamp() { return clock_; }
    [[nodiscard]] std::uint64_t transformStamp() const { return transformStamp_; }
    [[nodiscard]] bool transformChangedSince(std::uint64_t stamp) const {
        for (const GameObject* o = this; o; o = o->parent_)
            if (o->transformStamp_ > stamp) return true;
        return false;
    }
    [[nodiscard]] static std::uint64_t lastParentChange() { return lastParentChange_; }
    // Once watched, every move of this object (the local setters, setPosition,
    // setRotation, setParent: the only ways to move it or, through it, its descendants)
    // is stamped on its scene, so that a cache that watches an object and its parents
    // misses no move.
    void watchMoves() { watched_ = true; }
    [[nodiscard]] bool movesWatched() const { return watched_; }
    // Every change of activeInHierarchy() is counted into *counter (null: not counted);
    // the counter must outlive the counting.
    void countActivityIn(std::uint64_t* counter) { activityCounter_ = counter; }
    // One listener at a time (null: none); the physics step sets one on a body it
    // leaves at rest.
    [[nodiscard]] ChangeListener* changeListener() const { return changeListener_; }
    void setChangeListener(ChangeListener* listener) {
        changeListener_ = listener;
        listened_ = listener != nullptr;
    }

    [[nodiscard]] Vec2 transformDirection(Vec2 local) const { return rotation().rotate(local); }

    // The physics layer, 0 to 15 (others are clamped): which colliders may touch is set
    // per pair of layers (PhysicsWorld::ignoreLayerCollision). Copies take the original's.
    [[nodiscard]] int layer() const { return layer_; }
    void setLayer(int layer);

    // Components.
    template <typename T, typename... Args> T* addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    Component* addComponent(std::unique_ptr<Component> c) {
        Component* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    template <typename T> [[nodiscard]] T* getComponent() const {
        for (auto& c : components_) {
            if (c->removed_) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <typename T> [[nodiscard]] T* getComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent_) {
            if (auto* t = o->getComponent<T>()) return t;
        }
        return nullptr;
    }
    template <typename T> [[nodiscard]] T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (GameObject* ch : children_) {
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    // Appends the components of type T on this object and its descendants, depth first.
    template <typename T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_) {
            if (c->removed_) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        for (GameObject* ch : children_)
            ch->getComponentsInChildren<T>(out, includeInactive);
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Removal happens at the end of the frame (disable and destroy steps run then).
    void removeComponent(Component* c);

private:
    friend class Scene;
    GameObject(Scene* scene, std::string_view name);
    void attach(std::unique_ptr<Component> c);
    void markHierarchy(bool active);
    void sendEnable();
    void sendDisable();
    void localChanged() {
        transformChanged();
        if (watched_) moved();
    }
    // Every change of the local transform or the parent comes through here.
    void transformChanged() {
        worldStale_ = true;
        transformStamp_ = ++clock_;
        if (listened_) changeListener_->objectChanged(*this);
    }
    void moved(); // a watched object moved: stamped on its scene
    // The cached world matrix, recomputed first if this object's own local transform or
    // parent changed since (worldStale_) or the parent's matrix was recomputed since
    // (the parent's stamp is not the one this object last used); the parent is brought
    // up to date first, and so on up to the root.
    //
    // A change marks only its own object, never the descendants: with 4,000 bots every
    // knight moves every frame, and marking each one's children dirty (a cache miss on
    // every child) cost more than the walk up the parents that a read does here (a look
    // at each one's flag and stamp).
    const Affine2& upToDateWorld() const {
        if (!parent_) {
            if (worldStale_) {
                world_ = localMatrix();
                ++worldStamp_;
                worldStale_ = false;
            }
            return world_;
        }
        const Affine2& parentWorld = parent_->upToDateWorld();
        if (worldStale_ || parentStampUsed_ != parent_->worldStamp_) {
            world_ = parentWorld * localMatrix();
            parentStampUsed_ = parent_->worldStamp_;
            ++worldStamp_;
            worldStale_ = false;
        }
        return world_;
    }
    // The product nearest parent first, as position() takes it: setPosition inverts
    // this, so that game logic keeps the same bits at every depth.
    [[nodiscard]] Affine2 walkedWorldMatrix() const;

    // Laid out by what a frame reads of thousands of objects: the first 64 bytes hold
    // the cached matrix, the flags, the parent, the scene and the stamp (all that culling
    // and a root's world position read), the next 64 the local transform and its
    // stamp (what the physics step compares); names, children and components after
    // them.
    mutable Affine2 world_;
    // Set by a change of the own local transform or parent (and on a fresh object, a copy
    // included, whose world_ was never computed); cleared by the recompute.
    mutable bool worldStale_ = true;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    bool watched_ = false;
    bool listened_ = false; // changeListener_ is set
    GameObject* parent_ = nullptr;
    Scene* scene_;
    // Counts the recomputes of world_, so that the children see when theirs is out of
    // date. 64 bits: at one recompute a frame, or millions, it never wraps round to a
    // value a child last used, which would pass a stale matrix as up to date.
    mutable std::uint64_t worldStamp_ = 0;

    // The parent's worldStamp_ when world_ was last computed. Meaningful only under the
    // same parent: a change of parent sets worldStale_, so a stamp of the old parent's
    // that happens to equal the new parent's is never taken as up to date.
    mutable std::uint64_t parentStampUsed_ = 0;
    // The clock's stamp of the last change of the local transform or the parent: the
    // same stamp, read again, means the same local values under the same parent.
    std::uint64_t transformStamp_ = 0;
    int layer_ = 0;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    std::uint64_t* activityCounter_ = nullptr;

    // Before the components: it is still there while they go.
    ChangeListener* changeListener_ = nullptr;
    std::string name_;
    std::string tag_ = "Untagged";
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;

    // 64 bits: at millions of changes a second it never wraps round.
    static inline std::uint64_t clock_ = 0;
    static inline std::uint64_t lastParentChange_ = 0;
};

} // namespace vl
