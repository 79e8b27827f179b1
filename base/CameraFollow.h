#pragma once

#include "base/Arena.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// Follows the player's knight with a damped follow and a small look-ahead along x;
// while no match runs it drifts slowly over the arena, so the records screen shows
// the bots behind it.
class CameraFollow : public Behaviour<CameraFollow> {
public:
    GameObject* target = nullptr;
    float stiffness = 5.0f;    // per second; higher follows tighter
    float lookAhead = 0.35f;   // seconds of x velocity to lead by
    float maxLookAhead = 3.0f; // world units
    float leadRate = 2.0f;     // per second: how fast the lead settles
    Arena arena{-50, 50, -50, 50};
    float driftSpeed = 0.05f; // radians of the drift path per second
    float driftReach = 0.3f;  // of the arena's size, each way from its middle

    void start() override;
    void lateUpdate() override;
    void remapReferences(const ReferenceMap& m) override { m(target); }

private:
    Vec2 lastTarget_;
    bool hadTarget_ = false;
    float lead_ = 0;
    double driftPhase_ = 0;
};

} // namespace vl
