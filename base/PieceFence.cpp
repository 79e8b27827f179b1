/*
 * Clamps the piece into the fence late in the frame, and once it is found inside, skips the work
 * until its transform or the fence changes.
 */
#include "base/PieceFence.h"

#include "platform/engine/GameObject.h"
#include "platform/physics/Physics.h"

namespace vl {

void PieceFence::awake() { body_ = gameObject()->getComponent<Rigidbody2D>(); }

bool PieceFence::stillInside() const {
    return inside_.known && !gameObject()->transformChangedSince(inside_.stamp) && inside_.reach == reach &&
           inside_.margin == margin;
}

void PieceFence::lateUpdate() {
    if (stillInside()) return;
    const Vec3 p = gameObject()->position();
    const Vec2 q = reach.clamp(p.xy(), margin);
    if (q.x == p.x && q.y == p.y) {
        inside_ = {true, GameObject::changeStamp(), reach, margin};
        return;
    }
    // The corrected place is remembered as inside only by the next look.
    inside_.known = false;
    gameObject()->setPosition({q.x, q.y, p.z});
    // The piece stops against the fence instead of pressing on through it.
    if (body_) {
        Vec2 v = body_->velocity();
        // Only a clamped axis stops, so the piece can still slide along the fence.
        if (q.x != p.x) v.x = 0;
        if (q.y != p.y) v.y = 0;
        body_->setVelocity(v);
    }
}

} // namespace vl
