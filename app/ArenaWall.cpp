/*
 * Holds the fighter inside a rectangle shrunk by radius on each side; z is kept, and setPosition
 * runs only when clamping moved it.
 */
#include "app/ArenaWall.h"

#include <algorithm>

#include "platform/engine/GameObject.h"

namespace vl {

void ArenaWall::lateUpdate() {
    if (!fighter || !fighter->activeInHierarchy()) return;
    Vec3 p = fighter->position();
    Vec3 q{std::clamp(p.x, min.x + radius, max.x - radius), std::clamp(p.y, min.y + radius, max.y - radius),
           p.z};
    if (q.x != p.x || q.y != p.y) fighter->setPosition(q);
}

} // namespace vl
