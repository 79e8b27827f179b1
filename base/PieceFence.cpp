#include "base/PieceFence.h"

#include "platform/engine/GameObject.h"
#include "platform/physics/Physics.h"

namespace vl {

void PieceFence::awake() { body_ = gameObject()->getComponent<Rigidbody2D>(); }

bool PieceFence::stillInside() const {
    const GameObject* o = gameObject();
    const GameObject* parent = o->parent();
    return inside_.known && inside_.version == o->transformVersion() && inside_.parent == parent &&
           (!parent || inside_.parentVersion == parent->transformVersion()) && inside_.reach == reach &&
           inside_.margin == margin;
}

void PieceFence::lateUpdate() {
    if (stillInside()) return;
    const Vec3 p = gameObject()->position();
    const Vec2 q = reach.clamp(p.xy(), margin);
    if (q.x == p.x && q.y == p.y) {
        const GameObject* parent = gameObject()->parent();
        // A deeper hierarchy would need every level's version: looked at every frame.
        inside_ = {!parent || !parent->parent(),
                   gameObject()->transformVersion(),
                   parent,
                   parent ? parent->transformVersion() : 0,
                   reach,
                   margin};
        return;
    }
    inside_.known = false;
    gameObject()->setPosition({q.x, q.y, p.z});
    // The piece stops against the fence instead of pressing on through it.
    if (body_) {
        Vec2 v = body_->velocity();
        if (q.x != p.x) v.x = 0;
        if (q.y != p.y) v.y = 0;
        body_->setVelocity(v);
    }
}

} // namespace vl
