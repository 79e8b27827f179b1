// Counts heap allocations made by steady-state frames. Lives in its own binary
// because it replaces the global allocation functions.
#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <cstdlib>

#include "platform/engine/Scene.h"

using namespace vl;

namespace {

class Busy : public Behaviour<Busy> {
public:
    int waits = 0, frames = 0, ends = 0;
    void start() override {
        startRoutine(everyFrame());
        startRoutine(periodic());
    }
    void update() override {
        gameObject()->setLocalPosition({gameObject()->localPosition().x + deltaTime(),
                                        gameObject()->localPosition().y, gameObject()->localPosition().z});
        // A short-lived routine each frame: its frame must come from the recycled pool.
        startRoutine(shortLived());
    }
    Routine everyFrame() {
        for (;;) {
            ++frames;
            co_await nextFrame();
        }
    }
    Routine periodic() {
        for (;;) {
            co_await waitSeconds(0.1);
            ++waits;
            co_await endOfFrame();
        }
    }
    Routine shortLived() {
        co_await nextFrame();
        ++ends;
    }
};

} // namespace

TEST(Allocation, SteadyStateFramesWithRoutinesAllocateNothing) {
    Scene scene;
    std::vector<Busy*> busy;
    for (int i = 0; i < 50; ++i) {
        auto* o = scene.createObject("busy");
        busy.push_back(o->addComponent<Busy>());
        auto* child = scene.createObject("child", o);
        child->addComponent<Busy>();
    }
    scene.load();
    for (int i = 0; i < 120; ++i)
        scene.step(1.0f / 60); // warm up the pools
    vl::test::startCountingAllocations();
    for (int i = 0; i < 600; ++i)
        scene.step(1.0f / 60);
    EXPECT_EQ(vl::test::stopCountingAllocations(), 0);
    EXPECT_GT(busy[0]->waits, 50);
    EXPECT_GT(busy[0]->ends, 600);
}
