/*
 * Keeps a tree of objects consistent while they move, change parent and switch on or off. World
 * values come from walking up parent_, and the world setters turn them back into local ones.
 * transformChanged() takes a new stamp from the shared clock and moved() copies that stamp to the
 * scene, so they are called in that order. Activity is first marked over the subtree and only then
 * are the scene's enable or disable steps sent, so component code already sees the new flags.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

#include "platform/engine/Scene.h"

namespace vl {

Affine2 Affine2::inverse() const {
    Affine2 r;
    float det = a * d - b * c;
    // A zero x or y scale makes det 0; the tiny divisor gives huge values instead of a division by
    // zero.
    if (det == 0.0f) det = 1e-30f;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The inverse undoes the translation after the linear part: with scale 2 and tx 6, r.a is 0.5
    // and r.tx is -3, so 10 maps back to 2.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    float s = sz == 0.0f ? 1e-30f : sz;
    r.sz = 1.0f / s;
    r.z = -z / s;
    return r;
}

GameObject::GameObject(Scene* scene, std::string_view name) : scene_(scene), name_(name) {}
GameObject::~GameObject() {
    if (listened_) changeListener_->objectChanged(*this); // its components are still here
}

void GameObject::setName(std::string_view name) {
    name_.assign(name);
    scene_->lastRename_ = ++clock_;
}

void GameObject::setLayer(int layer) {
    layer_ = std::clamp(layer, 0, 15);
    if (listened_) changeListener_->objectChanged(*this);
}

void GameObject::moved() { scene_->lastWatchedMove_ = transformStamp_; }

Affine2 GameObject::walkedWorldMatrix() const {
    Affine2 m = localMatrix();
    for (const GameObject* p = parent_; p; p = p->parent_)
        m = p->localMatrix() * m;
    return m;
}

// The translation of walkedWorldMatrix() without the rest of it: each parent's matrix
// taken to the point in turn, nearest parent first, which is the same arithmetic the
// product does for its translation (so the same bits), without this object's own matrix.
Vec3 GameObject::position() const {
    Vec3 p = localPosition_;
    for (const GameObject* q = parent_; q; q = q->parent_) {
        const Affine2 m = q->localMatrix();
        p = {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty, m.z + m.sz * p.z};
    }
    return p;
}

Vec3 GameObject::localPositionFor(Vec3 world) const {
    if (!parent_) return world;
    const Affine2 inv = parent_->walkedWorldMatrix().inverse();
    const Vec2 p = inv.apply({world.x, world.y});
    // Depth is inverted apart from x and y: under a parent with z 4 and sz 2, world depth 10
    // becomes -2 + 0.5 * 10 = 3.
    return {p.x, p.y, inv.z + inv.sz * world.z};
}

void GameObject::setPosition(Vec3 world) {
    localPosition_ = localPositionFor(world);
    transformChanged();
    if (watched_) moved();
}

Quat GameObject::rotation() const {
    Quat q = localRotation_;
    for (const GameObject* p = parent_; p; p = p->parent_)
        q = p->localRotation_ * q;
    return q;
}

void GameObject::setRotation(Quat world) {
    // World rotation is parent * local, so the parent's inverse goes on the left.
    localRotation_ = parent_ ? parent_->rotation().inverse() * world : world;
    transformChanged();
    if (watched_) moved();
}

// Multiplies the scales axis by axis and ignores rotation: a parent scaled (2, 1) doubles x even
// when turned by 90 degrees.
Vec2 GameObject::lossyScale() const {
    Vec2 s{localScale_.x, localScale_.y};
    for (const GameObject* p = parent_; p; p = p->parent_) {
        s.x *= p->localScale_.x;
        s.y *= p->localScale_.y;
    }
    return s;
}

void GameObject::positionAndScale(Vec3& position, Vec2& scale) const {
    Vec3 p = localPosition_;
    Vec2 s{localScale_.x, localScale_.y};
    for (const GameObject* q = parent_; q; q = q->parent_) {
        const Affine2 m = q->localMatrix();
        p = {m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty, m.z + m.sz * p.z};
        s.x *= q->localScale_.x;
        s.y *= q->localScale_.y;
    }
    position = p;
    scale = s;
}

bool GameObject::isAncestorOf(const GameObject* other) const {
    for (const GameObject* p = other ? other->parent_ : nullptr; p; p = p->parent_) {
        if (p == this) return true;
    }
    return false;
}

void GameObject::setParent(GameObject* parent, bool keepWorldPosition) {
    // A parent from this object's own subtree would close a loop, and the walks up parent_ would
    // not end.
    if (parent == parent_ || parent == this || (parent && isAncestorOf(parent))) return;
    // Both are read while parent_ is still the old one; afterwards they would give the pose under
    // the new parent.
    Vec3 worldPos = position();
    Quat worldRot = rotation();
    // Out of date under the new parent whatever the stamps say: the stamp last used was
    // the old parent's.
    transformChanged();
    lastParentChange_ = transformStamp_;
    if (watched_) moved();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (keepWorldPosition) {
        setPosition(worldPos);
        setRotation(worldRot);
    }
    // Steps are sent only when the move flips this object's activity; going from one active parent
    // to another sends none.
    bool wasActive = activeInHierarchy_;
    markHierarchy(!parent_ || parent_->activeInHierarchy_);
    if (wasActive == activeInHierarchy_ || !(scene_->loaded_ || scene_->loading_)) return;
    if (activeInHierarchy_)
        sendEnable();
    else
        sendDisable();
}

// A child's whole subtree is searched before its next sibling, and this object's own name is not
// tested.
GameObject* GameObject::findChild(std::string_view name) const {
    for (GameObject* ch : children_) {
        if (ch->name_ == name) return ch;
        if (GameObject* found = ch->findChild(name)) return found;
    }
    return nullptr;
}

void GameObject::markHierarchy(bool parentActive) {
    const bool active = parentActive && activeSelf_;
    if (activityCounter_ && active != activeInHierarchy_) ++*activityCounter_;
    activeInHierarchy_ = active;
    for (GameObject* ch : children_)
        ch->markHierarchy(activeInHierarchy_);
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    bool parentActive = !parent_ || parent_->activeInHierarchy_;
    // Under an inactive parent the object stays inactive either way, so only its own flag is kept,
    // for markHierarchy to use when the parent comes on.
    if (!parentActive) return;
    markHierarchy(parentActive);
    if (!(scene_->loaded_ || scene_->loading_)) return;
    if (active)
        sendEnable();
    else
        sendDisable();
}

// Parent first; a component's step may switch the object off again, which ends the pass.
void GameObject::sendEnable() {
    // Goes by index and reads the size again each time, because a step may add components and so
    // move the vector's storage.
    for (size_t i = 0; i < components_.size(); ++i) {
        if (!activeInHierarchy_) return;
        Component* c = components_[i].get();
        if (!c->removed_) scene_->activateComponent(c);
    }
    for (size_t i = 0; i < children_.size(); ++i) {
        if (!activeInHierarchy_) return;
        if (children_[i]->activeInHierarchy_) children_[i]->sendEnable();
    }
}

// Children first; every routine of the objects that went off is stopped.
void GameObject::sendDisable() {
    for (size_t i = 0; i < children_.size(); ++i) {
        GameObject* ch = children_[i];
        // activeInHierarchy_ is already false down here, so the own flag tells which children were
        // on until now.
        if (ch->activeSelf_) ch->sendDisable();
    }
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        scene_->deactivateComponent(c);
        scene_->routines_.stopAll(c);
    }
}

void GameObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The owner is set before registering, so the scene receives a component that already knows
    // its object.
    raw->object_ = this;
    components_.push_back(std::move(c));
    scene_->registerComponent(raw);
}

void GameObject::removeComponent(Component* c) {
    if (!c || c->object_ != this || c->removed_) return;
    // Only marks it: the component stays in components_, where getComponent() skips it, and a
    // second call returns early.
    c->removed_ = true;
    scene_->removalsPending_ = true;
}

} // namespace vl
