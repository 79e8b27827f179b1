/*
 * Keeps the fighter inside the arena after the frame's updates, moving it only when the clamp
 * changes something.
 */
#include "base/ArenaWall.h"

#include "platform/engine/GameObject.h"

namespace vl {

void ArenaWall::lateUpdate() {
    if (!fighter || !fighter->activeInHierarchy()) return;
    const Vec3 p = fighter->position();
    const Vec2 q = arena.clamp(p.xy(), radius);
    if (q.x != p.x || q.y != p.y) fighter->setPosition({q.x, q.y, p.z});
}

} // namespace vl
