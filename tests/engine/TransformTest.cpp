#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "platform/engine/Scene.h"

using namespace vl;

TEST(Transform, WorldValuesFollowParents) {
    Scene s;
    auto* root = s.createObject("root");
    root->localPosition = {10, 5, 1};
    root->localRotation = Quat::fromDegrees(90);
    root->localScale = {2, 2, 1};
    auto* child = s.createObject("child", root);
    child->localPosition = {1, 0, 0};

    Vec3 p = child->position();
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 7, 1e-5);
    EXPECT_NEAR(p.z, 1, 1e-5);
    EXPECT_NEAR(child->rotation().degrees(), 90, 1e-4);

    child->setPosition({0, 0, 1});
    EXPECT_NEAR(child->position().x, 0, 1e-4);
    EXPECT_NEAR(child->position().y, 0, 1e-4);
    child->setRotation(Quat::fromDegrees(30));
    EXPECT_NEAR(child->localRotation.degrees(), -60, 1e-4);
    EXPECT_NEAR(child->lossyScale().x, 2, 1e-6);
}

TEST(Transform, RotationInterpolationTakesTheShortArcAndStaysUnit) {
    struct Row {
        float from, to, t, expected;
    };
    const Row rows[] = {
        {0, 90, 0.5f, 45},  {0, 90, 1.0f, 90},     {0, 90, 2.0f, 90},
        {350, 10, 0.5f, 0}, {180, 270, 0.0f, 180}, {0, 540, 1.0f, 180},
    };
    for (const Row& r : rows) {
        Quat q = Quat::nlerp(Quat::fromDegrees(r.from), Quat::fromDegrees(r.to), r.t);
        EXPECT_NEAR(q.z * q.z + q.w * q.w, 1.0f, 1e-5);
        float d = q.degrees();
        float diff = std::fmod(std::fabs(d - r.expected) + 360.0f, 360.0f);
        EXPECT_TRUE(diff < 1e-3f || diff > 360 - 1e-3f)
            << r.from << "->" << r.to << " t=" << r.t << " got " << d;
    }
    // Angles read back in (-180, 180].
    const std::pair<float, float> angles[] = {{270, -90}, {540, 180}, {-190, 170}, {-180, 180}, {359, -1}};
    for (auto [in, out] : angles)
        EXPECT_NEAR(Quat::fromDegrees(in).degrees(), out, 1e-3) << in;
    // The body's local -x axis turned by 270 degrees points up.
    Vec2 dir = Quat::fromDegrees(270).rotate({-1, 0});
    EXPECT_NEAR(dir.x, 0, 1e-5);
    EXPECT_NEAR(dir.y, 1, 1e-5);
}

TEST(Random, RangesFollowTheirEnds) {
    Random r(7);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 20000; ++i) {
        int v = r.range(4, 6);
        ASSERT_TRUE(v == 4 || v == 5);
        sawLow |= v == 4;
        sawHigh |= v == 5;
        float f = r.range(1.5f, 2.0f);
        ASSERT_GE(f, 1.5f);
        ASSERT_LE(f, 2.0f);
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(r.range(3, 3), 3);
    Random a(42), b(42);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.range(0, 1000), b.range(0, 1000)) << "same seed, same draws";
}

// The world position is read on its own in the hot paths: it must be the very bits of
// the world matrix's translation, whatever the depth, turns and scales.
TEST(Transform, PositionIsTheWorldMatrixTranslationToTheBit) {
    Scene s;
    Random rng(3);
    for (int tree = 0; tree < 200; ++tree) {
        GameObject* o = nullptr;
        const int depth = rng.range(1, 6);
        for (int level = 0; level < depth; ++level) {
            o = s.createObject("level", o);
            o->localPosition = {rng.range(-50.0f, 50.0f), rng.range(-50.0f, 50.0f), rng.range(-2.0f, 2.0f)};
            o->localRotation = Quat::fromDegrees(rng.range(-180.0f, 180.0f));
            o->localScale = {rng.range(-3.0f, 3.0f), rng.range(-3.0f, 3.0f), rng.range(0.5f, 2.0f)};
        }
        const Affine2 m = o->worldMatrix();
        const Vec3 p = o->position();
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(m.tx)) << tree;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(m.ty)) << tree;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.z), std::bit_cast<std::uint32_t>(m.z)) << tree;
    }
}

TEST(Transform, PositionAndScaleTogetherAreTheirOwnToTheBit) {
    Scene s;
    Random rng(5);
    GameObject* o = nullptr;
    for (int level = 0; level < 5; ++level) {
        o = s.createObject("level", o);
        o->localPosition = {rng.range(-9.0f, 9.0f), rng.range(-9.0f, 9.0f), rng.range(-1.0f, 1.0f)};
        o->localRotation = Quat::fromDegrees(rng.range(-180.0f, 180.0f));
        o->localScale = {rng.range(-2.0f, 2.0f), rng.range(-2.0f, 2.0f), 1};
        Vec3 p;
        Vec2 sc;
        o->positionAndScale(p, sc);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(o->position().x));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(o->position().y));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sc.x), std::bit_cast<std::uint32_t>(o->lossyScale().x));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sc.y), std::bit_cast<std::uint32_t>(o->lossyScale().y));
    }
}
