#include "base/CameraFollow.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace vl {

void CameraFollow::start() {
    Vec3 p = gameObject()->position();
    lastTarget_ = {p.x, p.y};
}

void CameraFollow::lateUpdate() {
    float dt = deltaTime();
    GameObject* self = gameObject();
    if (dt <= 0) {
        // Time holds still (an advertisement over a match just started): the camera is
        // put on its new target beneath the card, so nothing catches up once it closes.
        if (target && target->activeInHierarchy() && !hadTarget_) {
            const Vec3 t = target->position();
            self->setPosition({t.x, t.y, self->position().z});
            lastTarget_ = {t.x, t.y};
            lead_ = 0;
            hadTarget_ = true;
        }
        return;
    }
    Vec3 here = self->position();
    Vec2 desired;
    if (target && target->activeInHierarchy()) {
        Vec3 t = target->position();
        Vec2 now{t.x, t.y};
        if (!hadTarget_) {
            lastTarget_ = now;
            lead_ = 0;
        }
        float vx = (now.x - lastTarget_.x) / dt;
        float wantLead = std::clamp(vx * lookAhead, -maxLookAhead, maxLookAhead);
        lead_ += (wantLead - lead_) * (1.0f - std::exp(-dt * leadRate));
        lastTarget_ = now;
        desired = {now.x + lead_, now.y};
        hadTarget_ = true;
    } else {
        // A slow figure of eight over the middle of the arena.
        driftPhase_ += dt * driftSpeed;
        const Vec2 mid = arena.centre();
        const Vec2 half = Vec2{arena.width(), arena.height()} * driftReach;
        desired = {mid.x + half.x * float(std::sin(driftPhase_)),
                   mid.y + half.y * float(std::sin(driftPhase_ * 2.0))};
        hadTarget_ = false;
    }
    float k = 1.0f - std::exp(-dt * stiffness);
    self->setPosition({here.x + (desired.x - here.x) * k, here.y + (desired.y - here.y) * k, here.z});
}

} // namespace vl
