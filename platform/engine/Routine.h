#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vl {

class Component;
class RoutineScheduler;

// Identifies a started routine; stays valid (and reports "not running") after the
// routine has ended and its slot has been reused.
struct RoutineHandle {
    std::uint32_t index = 0xFFFFFFFFu;
    std::uint32_t generation = 0;
    [[nodiscard]] bool valid() const { return index != 0xFFFFFFFFu; }
    bool operator==(const RoutineHandle&) const = default;
};

enum class WaitKind : std::uint8_t { None, Seconds, NextFrame, EndOfFrame, Routine };

// Recycling allocator for coroutine frames: freed frames go on a free list of their
// size class, so a steady state of starting and ending routines allocates nothing.
class RoutineFramePool {
public:
    static void* allocate(std::size_t size);
    static void release(void* p, std::size_t size) noexcept;
    static std::size_t heapAllocations(); // frames that had to come from the heap
};

// The return type of every routine: `Routine fade() { ...; co_await waitSeconds(1); }`.
// A routine does nothing until it is started on a component.
class [[nodiscard]] Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;
        std::uint64_t suspendFrame = 0;
        std::uint64_t suspendPhase = 0;
        RoutineHandle waitingFor;
        Component* owner = nullptr;
        bool failed = false;

        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;

        static void* operator new(std::size_t size) { return RoutineFramePool::allocate(size); }
        static void operator delete(void* p, std::size_t size) noexcept {
            RoutineFramePool::release(p, size);
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    [[nodiscard]] Handle release() { return std::exchange(handle_, {}); }
    [[nodiscard]] bool empty() const { return !handle_; }

    // Awaiting a routine starts it on the awaiting routine's component and resumes
    // the awaiting routine once it has ended.
    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

struct Routine::ChildAwaiter {
    Routine child;
    RoutineHandle started;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
};
inline Routine::ChildAwaiter Routine::operator co_await() && { return ChildAwaiter{std::move(*this), {}}; }

namespace detail {
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    RoutineHandle target;
    bool await_ready() const noexcept;
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};
} // namespace detail

// Resumes on the first frame at which `seconds` of game time have passed.
inline detail::WaitAwaiter waitSeconds(double seconds) { return {WaitKind::Seconds, seconds, {}}; }
// Resumes in the next frame's routine phase.
inline detail::WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0, {}}; }
// Resumes after this frame has been drawn.
inline detail::WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
// Resumes once the given routine has ended (at once if it is not running).
inline detail::WaitAwaiter waitRoutine(RoutineHandle r) { return {WaitKind::Routine, 0, r}; }

// Owns every running routine of a scene and resumes each at its wait's end.
class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the routine up to its first wait at once; returns an invalid handle when
    // it ended without waiting.
    RoutineHandle start(Component* owner, Routine routine);
    void stop(RoutineHandle h);
    void stopAll(const Component* owner);
    [[nodiscard]] bool isRunning(RoutineHandle h) const;
    [[nodiscard]] std::size_t runningCount() const { return running_; }

    // Frame phases: routines waiting on time, frames or other routines; then the
    // ones waiting for the end of the frame.
    void resumeFramePhase(double now, std::uint64_t frame);
    void resumeEndOfFramePhase(std::uint64_t frame);

    void stopEverything();

    static RoutineScheduler* current(); // the scheduler resuming or starting right now
    [[nodiscard]] Component* ownerOf(Routine::Handle h) const;
    [[nodiscard]] double now() const { return now_; }
    [[nodiscard]] std::uint64_t frame() const { return frame_; }
    [[nodiscard]] std::uint64_t phase() const { return phase_; }
    void setClock(double now, std::uint64_t frame) {
        now_ = now;
        frame_ = frame;
    }

private:
    static constexpr std::uint32_t NO_SLOT = 0xFFFFFFFFu;
    struct Slot {
        Routine::Handle handle;
        Component* owner = nullptr;
        std::uint32_t generation = 0;
        // The owner's routines in a list ordered by slot, so that stopping them all
        // visits just those, in the order a walk over every slot would.
        std::uint32_t prevOfOwner = NO_SLOT, nextOfOwner = NO_SLOT;
        // The wait it suspended on, copied from its frame whenever it suspends, so that
        // the phases judge every slot without reaching into the frames.
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;
        std::uint64_t suspendFrame = 0;
        std::uint64_t suspendPhase = 0;
        RoutineHandle waitingFor;
        bool active = false;
        bool resuming = false;
        bool stopRequested = false;
    };
    void resumeSlot(std::uint32_t index);
    void destroySlot(std::uint32_t index);
    bool ready(const Slot& s, double now, std::uint64_t frame) const;
    std::uint32_t& firstOf(Component* owner);
    void link(std::uint32_t index);
    void unlink(std::uint32_t index);

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::uint32_t ownerless_ = NO_SLOT; // the list of routines started without an owner
    bool tearingDown_ = false;          // the owners may be gone: lists are left alone
    std::size_t running_ = 0;
    double now_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t phase_ = 1;
};

} // namespace vl
