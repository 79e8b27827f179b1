#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/Scene.h"

using namespace vl;

namespace {

// The world matrix computed afresh from the root down, the order the cache takes: the
// bits a right cache has, whatever happened before.
Affine2 fromTheRoot(const GameObject* o) {
    std::vector<const GameObject*> chain;
    for (; o; o = o->parent())
        chain.push_back(o);
    Affine2 m = chain.back()->localMatrix();
    for (size_t i = chain.size() - 1; i-- > 0;)
        m = m * chain[i]->localMatrix();
    return m;
}

// The world matrix taken nearest parent first, the order position() and setPosition take.
Affine2 walked(const GameObject* o) {
    Affine2 m = o->localMatrix();
    for (const GameObject* p = o->parent(); p; p = p->parent())
        m = p->localMatrix() * m;
    return m;
}

int depthOf(const GameObject* o) {
    int d = 0;
    for (const GameObject* p = o->parent(); p; p = p->parent())
        ++d;
    return d;
}

::testing::AssertionResult sameBits(const Affine2& got, const Affine2& want) {
    const float g[8] = {got.a, got.b, got.c, got.d, got.tx, got.ty, got.z, got.sz};
    const float w[8] = {want.a, want.b, want.c, want.d, want.tx, want.ty, want.z, want.sz};
    for (int i = 0; i < 8; ++i) {
        if (std::bit_cast<std::uint32_t>(g[i]) != std::bit_cast<std::uint32_t>(w[i]))
            return ::testing::AssertionFailure() << "element " << i << ": " << g[i] << " instead of " << w[i];
    }
    return ::testing::AssertionSuccess();
}

// root - mid - leaf - tip, a sibling of leaf, and a second root to move things under.
// Every level turned, scaled and offset, so that a stale matrix shows in every element.
struct Tree {
    Scene scene;
    GameObject* root = scene.createObject("root");
    GameObject* mid = scene.createObject("mid", root);
    GameObject* leaf = scene.createObject("leaf", mid);
    GameObject* tip = scene.createObject("tip", leaf);
    GameObject* sibling = scene.createObject("sibling", mid);
    GameObject* other = scene.createObject("other");
    Tree() {
        float k = 1;
        for (GameObject* o : {root, mid, leaf, tip, sibling, other}) {
            o->setLocalPosition({3 * k, -2 * k, 0.5f * k});
            o->setLocalRotation(Quat::fromDegrees(37 * k));
            o->setLocalScale({1.25f + 0.1f * k, 0.8f - 0.05f * k, 1.5f});
            k += 1;
        }
    }
    // Reads every matrix, so that the caches are clean before a change.
    void readAll() const {
        for (auto& o : scene.objects())
            (void)o->worldMatrix();
    }
};

} // namespace

TEST(Transform, WorldValuesFollowParents) {
    Scene s;
    auto* root = s.createObject("root");
    root->setLocalPosition({10, 5, 1});
    root->setLocalRotation(Quat::fromDegrees(90));
    root->setLocalScale({2, 2, 1});
    auto* child = s.createObject("child", root);
    child->setLocalPosition({1, 0, 0});

    Vec3 p = child->position();
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 7, 1e-5);
    EXPECT_NEAR(p.z, 1, 1e-5);
    EXPECT_NEAR(child->rotation().degrees(), 90, 1e-4);

    child->setPosition({0, 0, 1});
    EXPECT_NEAR(child->position().x, 0, 1e-4);
    EXPECT_NEAR(child->position().y, 0, 1e-4);
    child->setRotation(Quat::fromDegrees(30));
    EXPECT_NEAR(child->localRotation().degrees(), -60, 1e-4);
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
// the translation of the world matrix taken nearest parent first (which setPosition
// inverts), whatever the depth, turns and scales. The cached world matrix takes the
// product from the root down: the same bits for a root and a root's child (what the
// culling that decides a piece's expiry sees), and within rounding below them.
TEST(Transform, PositionIsTheWorldMatrixTranslationToTheBit) {
    Scene s;
    Random rng(3);
    for (int tree = 0; tree < 200; ++tree) {
        GameObject* o = nullptr;
        const int depth = rng.range(1, 6);
        for (int level = 0; level < depth; ++level) {
            o = s.createObject("level", o);
            o->setLocalPosition({rng.range(-50.0f, 50.0f), rng.range(-50.0f, 50.0f), rng.range(-2.0f, 2.0f)});
            o->setLocalRotation(Quat::fromDegrees(rng.range(-180.0f, 180.0f)));
            o->setLocalScale({rng.range(-3.0f, 3.0f), rng.range(-3.0f, 3.0f), rng.range(0.5f, 2.0f)});
        }
        const Affine2 m = walked(o);
        const Vec3 p = o->position();
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(m.tx)) << tree;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(m.ty)) << tree;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.z), std::bit_cast<std::uint32_t>(m.z)) << tree;
        const Affine2 cached = o->worldMatrix();
        if (depth <= 2) {
            EXPECT_TRUE(sameBits(cached, m)) << tree;
        } else {
            // Magnitudes reach some 50 * 3^5: a few float steps of that.
            const float tol = 1e-5f * (std::fabs(m.tx) + std::fabs(m.ty) + 1);
            EXPECT_NEAR(cached.tx, m.tx, tol) << tree;
            EXPECT_NEAR(cached.ty, m.ty, tol) << tree;
            EXPECT_NEAR(cached.a, m.a, 1e-5f * (std::fabs(m.a) + 1)) << tree;
        }
    }
}

// Every kind of change, made after every matrix was read (so that a cache that misses it
// is caught stale), compared on every object with the product computed afresh.
TEST(Transform, CachedWorldMatricesFollowEveryChange) {
    struct Row {
        const char* name;
        std::function<void(Tree&)> change;
    };
    const Row rows[] = {
        {"own position",
         [](Tree& t) {
             t.leaf->setLocalPosition({-7, 4, 2});
         }},
        {"own rotation", [](Tree& t) { t.leaf->setLocalRotation(Quat::fromDegrees(-121)); }},
        {"own scale",
         [](Tree& t) {
             t.leaf->setLocalScale({-2, 3, 0.5f});
         }},
        {"parent position",
         [](Tree& t) {
             t.mid->setLocalPosition({9, 9, 1});
         }},
        {"parent rotation", [](Tree& t) { t.mid->setLocalRotation(Quat::fromDegrees(170)); }},
        {"parent scale",
         [](Tree& t) {
             t.mid->setLocalScale({0.5f, -0.25f, 2});
         }},
        {"grandparent position",
         [](Tree& t) {
             t.root->setLocalPosition({-30, 12, -1});
         }},
        {"grandparent rotation", [](Tree& t) { t.root->setLocalRotation(Quat::fromDegrees(-45)); }},
        {"grandparent scale",
         [](Tree& t) {
             t.root->setLocalScale({3, 0.5f, 1});
         }},
        {"world position",
         [](Tree& t) {
             t.leaf->setPosition({1, 2, 3});
         }},
        {"world rotation", [](Tree& t) { t.mid->setRotation(Quat::fromDegrees(80)); }},
        {"new parent", [](Tree& t) { t.leaf->setParent(t.other); }},
        {"new parent, world kept", [](Tree& t) { t.leaf->setParent(t.other, true); }},
        {"to the root", [](Tree& t) { t.mid->setParent(nullptr); }},
        {"to the root, world kept", [](Tree& t) { t.mid->setParent(nullptr, true); }},
        {"under a parent that moved unread",
         [](Tree& t) {
             t.other->setLocalPosition({50, 50, 0});
             t.leaf->setParent(t.other, true);
         }},
        {"a child read, then its parent moved",
         [](Tree& t) {
             t.root->setLocalPosition({5, 5, 0});
             (void)t.mid->worldMatrix(); // root and mid up to date, leaf, tip and sibling not
             t.mid->setLocalRotation(Quat::fromDegrees(10));
             (void)t.tip->worldMatrix();
             t.root->setLocalScale({2, 2, 1});
         }},
        {"a parent recomputed twice between its child's reads",
         [](Tree& t) {
             t.root->setLocalPosition({1, -1, 0});
             (void)t.mid->worldMatrix();
             (void)t.leaf->worldMatrix();
             t.mid->setLocalScale({2, 0.5f, 1});
             (void)t.mid->worldMatrix();
             t.root->setLocalRotation(Quat::fromDegrees(5));
             (void)t.mid->worldMatrix();
         }},
        {"moved to a parent recomputed as often as the old one",
         [](Tree& t) {
             // After readAll every matrix was computed once: the new parent's stamp is the
             // one the leaf last used of the old parent's.
             t.leaf->setParent(t.other);
             (void)t.tip->worldMatrix();
             t.leaf->setParent(t.mid);
         }},
        {"changes while switched off",
         [](Tree& t) {
             t.mid->setActive(false);
             t.root->setLocalPosition({-4, 8, 0});
             t.leaf->setLocalRotation(Quat::fromDegrees(200));
             t.mid->setActive(true);
         }},
        {"a copy of a moved tree, at the root and under a parent",
         [](Tree& t) {
             t.mid->setLocalPosition({6, -6, 0});
             GameObject* copy = t.scene.instantiate(*t.mid);
             GameObject* placed = t.scene.instantiate(*t.mid, t.other);
             EXPECT_TRUE(sameBits(copy->worldMatrix(), t.mid->localMatrix()));
             EXPECT_TRUE(sameBits(placed->child(0)->child(0)->worldMatrix(),
                                  fromTheRoot(placed->child(0)->child(0))));
         }},
        {"a pool's copy: switched off, put under its holder, then placed",
         [](Tree& t) {
             GameObject* copy = t.scene.instantiate(*t.mid);
             (void)copy->child(0)->child(0)->worldMatrix();
             copy->setActive(false);
             copy->setParent(t.other);
             (void)copy->child(0)->worldMatrix();
             copy->setPosition({-9, 3, 0});
             copy->setRotation(Quat::fromDegrees(33));
             copy->setActive(true);
         }},
    };
    for (const Row& r : rows) {
        Tree t;
        t.readAll();
        r.change(t);
        for (auto& up : t.scene.objects()) {
            const GameObject* o = up.get();
            EXPECT_TRUE(sameBits(o->worldMatrix(), fromTheRoot(o))) << r.name << ": " << o->name();
            if (depthOf(o) <= 1) {
                EXPECT_TRUE(sameBits(o->worldMatrix(), walked(o))) << r.name << ": " << o->name();
            }
        }
    }
}

// Moves of a watched object are stamped however they are made; an unwatched one's are not.
TEST(Transform, EveryMoveOfAWatchedObjectIsStamped) {
    struct Row {
        const char* name;
        void (*move)(GameObject& o, GameObject& elsewhere);
    };
    const Row rows[] = {
        {"setPosition",
         [](GameObject& o, GameObject&) {
             o.setPosition({1, 2, 0});
         }},
        {"setRotation", [](GameObject& o, GameObject&) { o.setRotation(Quat::fromDegrees(20)); }},
        {"setParent", [](GameObject& o, GameObject& e) { o.setParent(&e); }},
        {"setParent, world kept", [](GameObject& o, GameObject& e) { o.setParent(&e, true); }},
        {"setLocalPosition",
         [](GameObject& o, GameObject&) {
             o.setLocalPosition({1, 2, 0});
         }},
        {"setLocalRotation", [](GameObject& o, GameObject&) { o.setLocalRotation(Quat::fromDegrees(20)); }},
        {"setLocalScale",
         [](GameObject& o, GameObject&) {
             o.setLocalScale({2, 2, 1});
         }},
    };
    for (const Row& r : rows) {
        for (bool watch : {false, true}) {
            Scene s;
            GameObject* holder = s.createObject("holder");
            GameObject* o = s.createObject("o", holder);
            GameObject* elsewhere = s.createObject("elsewhere");
            if (watch) o->watchMoves();
            const std::uint64_t before = s.lastWatchedMove();
            r.move(*o, *elsewhere);
            if (watch) {
                EXPECT_GT(s.lastWatchedMove(), before) << r.name;
            } else {
                EXPECT_EQ(s.lastWatchedMove(), before) << r.name;
            }
        }
    }
}

// Asked whether an object's world transform changed since a stamp, the engine answers
// for a change made at any level of a deep chain, and only for those.
TEST(Transform, AChangeAtAnyDepthIsSeenSinceAStamp) {
    struct Row {
        const char* name;
        int level; // 0: the root, 4: the object asked about
        void (*change)(GameObject& o, GameObject& elsewhere);
        bool changes;
    };
    const Row rows[] = {
        {"root moved", 0,
         [](GameObject& o, GameObject&) {
             o.setPosition({3, 0, 0});
         },
         true},
        {"middle turned", 2, [](GameObject& o, GameObject&) { o.setLocalRotation(Quat::fromDegrees(30)); },
         true},
        {"parent scaled", 3,
         [](GameObject& o, GameObject&) {
             o.setLocalScale({2, 1, 1});
         },
         true},
        {"own local position", 4,
         [](GameObject& o, GameObject&) {
             o.setLocalPosition({0, 1, 0});
         },
         true},
        {"middle given another parent", 1, [](GameObject& o, GameObject& e) { o.setParent(&e); }, true},
        {"middle switched off", 2, [](GameObject& o, GameObject&) { o.setActive(false); }, false},
        {"parent's layer", 3, [](GameObject& o, GameObject&) { o.setLayer(3); }, false},
        {"root renamed", 0, [](GameObject& o, GameObject&) { o.setName("other"); }, false},
        {"a child below moved", 5,
         [](GameObject& o, GameObject&) {
             o.setLocalPosition({9, 9, 0});
         },
         false},
        {"another object moved", -1,
         [](GameObject& o, GameObject&) {
             o.setLocalPosition({9, 9, 0});
         },
         false},
    };
    for (const Row& r : rows) {
        Scene s;
        GameObject* chain[6];
        for (int i = 0; i < 6; ++i)
            chain[i] = s.createObject("level", i ? chain[i - 1] : nullptr);
        GameObject* elsewhere = s.createObject("elsewhere");
        const std::uint64_t stamp = GameObject::changeStamp();
        EXPECT_FALSE(chain[4]->transformChangedSince(stamp)) << r.name;
        r.change(r.level < 0 ? *elsewhere : *chain[r.level], *elsewhere);
        EXPECT_EQ(chain[4]->transformChangedSince(stamp), r.changes) << r.name;
        EXPECT_FALSE(chain[4]->transformChangedSince(GameObject::changeStamp())) << r.name; // taken after it
    }
}

namespace {

// Moves its object the ways the game does (a step of the root through setPosition every
// frame, now and then a turn of the arm, a lance that grows, the arm let go and taken
// back), and reads the tip's matrix in the late step, so that each frame's changes find
// clean caches.
class Mover : public Behaviour<Mover> {
public:
    GameObject* arm = nullptr;
    GameObject* tip = nullptr;
    int frame = 0;
    void update() override {
        ++frame;
        const Vec3 p = gameObject()->position();
        gameObject()->setPosition({p.x + 0.25f, p.y - 0.125f, p.z});
        // Not every level every frame: a frame that moves only the body must reach the tip.
        if (frame % 2 == 0) arm->setLocalRotation(Quat::fromDegrees(float(frame) * 7));
        if (frame % 3 == 0) tip->setLocalScale({1 + 0.1f * float(frame % 5), 1, 1});
        if (frame == 4) arm->setParent(nullptr, true);
        if (frame == 7) arm->setParent(gameObject(), true);
    }
    void lateUpdate() override { seen = tip->worldMatrix(); }
    void remapReferences(const ReferenceMap& m) override {
        m(arm);
        m(tip);
    }
    Affine2 seen;
};

} // namespace

TEST(Transform, CachedWorldMatricesStayRightThroughSceneSteps) {
    Scene s;
    GameObject* body = s.createObject("body");
    GameObject* arm = s.createObject("arm", body);
    GameObject* tip = s.createObject("tip", arm);
    arm->setLocalPosition({0.5f, 0.25f, 0});
    tip->setLocalPosition({1, 0, 0});
    auto* m = body->addComponent<Mover>();
    m->arm = arm;
    m->tip = tip;
    s.load();
    for (int f = 0; f < 12; ++f) {
        s.step(1.0f / 60);
        for (const GameObject* o : {body, arm, tip})
            EXPECT_TRUE(sameBits(o->worldMatrix(), fromTheRoot(o))) << "frame " << f << ": " << o->name();
        EXPECT_TRUE(sameBits(m->seen, fromTheRoot(tip))) << "frame " << f;
    }
}

TEST(Transform, PositionAndScaleTogetherAreTheirOwnToTheBit) {
    Scene s;
    Random rng(5);
    GameObject* o = nullptr;
    for (int level = 0; level < 5; ++level) {
        o = s.createObject("level", o);
        o->setLocalPosition({rng.range(-9.0f, 9.0f), rng.range(-9.0f, 9.0f), rng.range(-1.0f, 1.0f)});
        o->setLocalRotation(Quat::fromDegrees(rng.range(-180.0f, 180.0f)));
        o->setLocalScale({rng.range(-2.0f, 2.0f), rng.range(-2.0f, 2.0f), 1});
        Vec3 p;
        Vec2 sc;
        o->positionAndScale(p, sc);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(o->position().x));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(p.y), std::bit_cast<std::uint32_t>(o->position().y));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sc.x), std::bit_cast<std::uint32_t>(o->lossyScale().x));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sc.y), std::bit_cast<std::uint32_t>(o->lossyScale().y));
    }
}
