/*
 * Steps a small scene at 60 frames a second and checks where the camera ends up relative to its
 * target. With the target active the camera closes in gradually and leads it in the direction of
 * travel; with the target switched off it keeps moving within the arena. Both tests build their
 * scene through one rig.
 */
#include <gtest/gtest.h>

#include "base/CameraFollow.h"
#include "platform/engine/Scene.h"

using namespace vl;

namespace {
struct Rig {
    Scene scene;
    GameObject* target = scene.createObject("target");
    GameObject* cam = scene.createObject("camera");
    CameraFollow* follow = cam->addComponent<CameraFollow>();
    Rig() {
        // Target and arena are set before the load, so the first step already has both.
        follow->target = target;
        follow->arena = Arena{-60, 60, -60, 60};
        scene.load();
    }
    void run(float seconds, Vec2 velocity) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            Vec3 p = target->localPosition();
            // The target moves before the step, so the camera sees this frame's position.
            p.x += velocity.x / 60;
            p.y += velocity.y / 60;
            target->setLocalPosition(p);
            scene.step(1.0f / 60);
        }
    }
};
} // namespace

TEST(CameraFollow, SettlesOnTheTargetWithALeadAlongXAndNoJump) {
    Rig r;
    r.target->setLocalPosition({10, 5, 0});
    r.scene.step(1.0f / 60);
    EXPECT_LT(r.cam->position().x, 2.0f) << "damped: no jump to a distant target";
    r.run(3, {0, 0});
    EXPECT_NEAR(r.cam->position().x, 10, 0.05f);
    EXPECT_NEAR(r.cam->position().y, 5, 0.05f);

    r.run(4, {6, 0}); // moving right: the view leads ahead of the knight
    float lead = r.cam->position().x - r.target->position().x;
    EXPECT_GT(lead, 0.5f);
    EXPECT_LT(lead, 3.0f + 1e-3f);
    r.run(4, {-6, 0});
    EXPECT_LT(r.cam->position().x - r.target->position().x, -0.5f);
}

TEST(CameraFollow, WithoutAMatchItDriftsOverTheArena) {
    Rig r;
    // An inactive target stands for the time between matches.
    r.target->setActive(false);
    Vec2 first = r.cam->position().xy();
    float travelled = 0;
    Vec2 last = first;
    for (int i = 0; i < 60 * 30; ++i) {
        r.scene.step(1.0f / 60);
        Vec2 p = r.cam->position().xy();
        // Sums the path rather than the distance from the start, which a drift that circles back
        // would hide.
        travelled += (p - last).length();
        last = p;
        ASSERT_LT(std::abs(p.x), 60.0f);
        ASSERT_LT(std::abs(p.y), 60.0f);
    }
    EXPECT_GT(travelled, 5.0f) << "the records screen shows a moving arena";
}
