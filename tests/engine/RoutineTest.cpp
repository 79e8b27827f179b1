/*
 * Steps a Scene by hand and checks when coroutine routines started from a Behaviour run, wait and
 * end. The routine bodies live on Host and leave strings in its log or count in ticks, so the
 * order of resumption can be read as the order of entries. Fixture loads the scene before a test
 * starts a routine, and each test then chooses the frame lengths itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Scene.h"

using namespace vl;

namespace {

constexpr float DT = 1.0f / 60.0f;

class Host : public Behaviour<Host> {
public:
    std::vector<std::string> log;
    int ticks = 0;

    Routine waitThenMark(double seconds, std::string mark) {
        log.push_back("begin");
        co_await waitSeconds(seconds);
        log.push_back(mark);
    }
    Routine everyFrame() {
        for (;;) {
            ++ticks;
            co_await nextFrame();
        }
    }
    Routine endOfFrameMark() {
        co_await endOfFrame();
        log.push_back("eof");
    }
    Routine child() {
        co_await waitSeconds(0.2);
        log.push_back("child done");
    }
    // The child is awaited directly, without startRoutine; the second mark may come only after the
    // child's last line.
    Routine parent() {
        co_await child();
        log.push_back("parent resumed");
    }
    Routine throws() {
        co_await nextFrame();
        throw std::runtime_error("boom");
    }
    // Takes a pointer because the handle exists only once startRoutine returns, while the body up
    // to the first wait runs inside that call. *self must therefore not be read before the first
    // nextFrame, and the handle must outlive the routine.
    Routine stopsItself(RoutineHandle* self) {
        log.push_back("a");
        co_await nextFrame();
        stopRoutine(*self);
        log.push_back("b"); // still runs to the next wait
        co_await nextFrame();
        log.push_back("never");
    }
    // Adds an entry if "eof" is already last in the log at the late step, which makes the exact
    // comparison in the test fail if end of frame comes too early.
    void lateUpdate() override {
        if (!log.empty() && log.back() == "eof") log.push_back("late after eof?");
    }
};

struct Fixture {
    Scene scene;
    GameObject* obj = scene.createObject("host");
    Host* host = obj->addComponent<Host>();
    Fixture() { scene.load(); }
    // Steps until the clock passes t.
    void stepTo(double t) {
        // The slack of 1e-9 avoids one extra frame when the summed steps fall short of t by
        // rounding alone.
        while (scene.time().time + 1e-9 < t)
            scene.step(DT);
    }
};

} // namespace

TEST(Routine, RunsToFirstWaitAtOnceAndResumesWhenTimeHasPassed) {
    Fixture f;
    f.host->startRoutine(f.host->waitThenMark(0.3, "resumed"));
    EXPECT_EQ(f.host->log, (std::vector<std::string>{"begin"}));
    // 17 frames at 1/60 s is 0.2833 s, 18 frames 0.3 s: the wait ends on frame 18.
    for (int i = 0; i < 17; ++i)
        f.scene.step(DT);
    EXPECT_EQ(f.host->log.size(), 1u);
    f.scene.step(DT);
    EXPECT_EQ(f.host->log.back(), "resumed");
}

TEST(Routine, InjectedClockDecidesTheResumeFrame) {
    Fixture f;
    f.host->startRoutine(f.host->waitThenMark(0.3, "resumed"));
    f.scene.step(0.299f);
    EXPECT_EQ(f.host->log.size(), 1u);
    f.scene.step(0.002f);
    EXPECT_EQ(f.host->log.back(), "resumed");
}

TEST(Routine, NextFrameEndOfFrameAndAwaitingAnotherRoutine) {
    Fixture f;
    f.host->startRoutine(f.host->everyFrame());
    // The start itself gives the first tick; two steps then resume the loop once each, making 3.
    EXPECT_EQ(f.host->ticks, 1);
    f.scene.step(DT);
    f.scene.step(DT);
    EXPECT_EQ(f.host->ticks, 3);

    f.host->startRoutine(f.host->endOfFrameMark());
    f.scene.step(DT);
    EXPECT_EQ(f.host->log, (std::vector<std::string>{"eof"})) << "end of frame comes after the late step";

    // Cleared before the next step, or lateUpdate would find "eof" last and add its entry.
    f.host->log.clear();
    f.host->startRoutine(f.host->parent());
    f.stepTo(f.scene.time().time + 0.25);
    EXPECT_EQ(f.host->log, (std::vector<std::string>{"child done", "parent resumed"}));
}

TEST(Routine, StopOneStopAllAndSwitchingOffEndsThem) {
    Fixture f;
    RoutineHandle a = f.host->startRoutine(f.host->everyFrame());
    RoutineHandle b = f.host->startRoutine(f.host->waitThenMark(1.0, "late"));
    EXPECT_TRUE(f.host->isRoutineRunning(a));
    f.host->stopRoutine(a);
    EXPECT_FALSE(f.host->isRoutineRunning(a));
    EXPECT_TRUE(f.host->isRoutineRunning(b));
    int ticks = f.host->ticks;
    f.scene.step(DT);
    EXPECT_EQ(f.host->ticks, ticks);

    // Routine b is still waiting here, so two routines must go. Stepping on to 2.0 s passes b's
    // 1.0 s wait, and a missing "late" shows that switching the object on again revives nothing.
    f.host->startRoutine(f.host->everyFrame());
    f.obj->setActive(false);
    EXPECT_EQ(f.scene.routines().runningCount(), 0u) << "switching the object off stops its routines";
    f.obj->setActive(true);
    f.stepTo(2.0);
    EXPECT_EQ(f.host->log, (std::vector<std::string>{"begin"}));

    f.host->startRoutine(f.host->everyFrame());
    f.host->startRoutine(f.host->everyFrame());
    f.host->stopAllRoutines();
    EXPECT_EQ(f.scene.routines().runningCount(), 0u);

    f.obj->setActive(false);
    EXPECT_FALSE(f.host->startRoutine(f.host->everyFrame()).valid()) << "no routine on an inactive object";
}

TEST(Routine, AStoppedOrFailingRoutineIsDroppedAfterItSuspends) {
    Fixture f;
    RoutineHandle self;
    // "a" is logged before self is assigned. The first step stops the routine yet still logs "b";
    // the second would log "never" if it had not been dropped.
    self = f.host->startRoutine(f.host->stopsItself(&self));
    f.scene.step(DT);
    f.scene.step(DT);
    EXPECT_EQ(f.host->log, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(f.host->isRoutineRunning(self));

    RoutineHandle bad = f.host->startRoutine(f.host->throws());
    f.scene.step(DT);
    EXPECT_FALSE(f.host->isRoutineRunning(bad));
    f.scene.step(DT); // the frame goes on
}

TEST(Routine, HandlesOfEndedRoutinesStayDead) {
    Fixture f;
    RoutineHandle first = f.host->startRoutine(f.host->waitThenMark(0.01, "x"));
    // One frame is about 0.0167 s, longer than the 0.01 s wait, so the routine has ended.
    f.scene.step(DT);
    EXPECT_FALSE(f.host->isRoutineRunning(first));
    RoutineHandle second = f.host->startRoutine(f.host->everyFrame());
    EXPECT_EQ(second.index, first.index) << "the slot is reused";
    EXPECT_FALSE(f.host->isRoutineRunning(first)) << "but the old handle does not see the new routine";
    f.host->stopRoutine(first);
    EXPECT_TRUE(f.host->isRoutineRunning(second));
}
