/*
 * Runs coroutines cooperatively: `start` puts a routine into a slot and resumes it up to its first
 * wait, an awaiter notes in the promise what it waits for, and `resumeSlot` copies that into the
 * slot, where the two frame phases test it. Awaiters find their scheduler through a thread-local
 * pointer that is set only while a resume is under way. A slot's generation grows whenever the
 * slot is freed, so an old handle reads as ended. Coroutine frames come from free lists kept per
 * thread.
 */
#include "platform/engine/Routine.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"

namespace vl {

namespace {
constexpr std::size_t CLASS_SIZE = 64;
constexpr std::size_t CLASS_COUNT = 64; // frames up to 4 KiB are recycled

// Laid over the first bytes of a free block, so the lists need no memory of their own.
struct FreeNode {
    FreeNode* next;
};
thread_local FreeNode* tFreeLists[CLASS_COUNT] = {};
thread_local std::size_t tHeapAllocations = 0;
thread_local std::size_t tFramesMade[CLASS_COUNT] = {}; // per size class, slabs included
thread_local RoutineScheduler* tCurrent = nullptr;

// Puts the outer value back when a resume ends, since resumes nest when a routine starts another.
struct CurrentScope {
    RoutineScheduler* previous;
    explicit CurrentScope(RoutineScheduler* s) : previous(tCurrent) { tCurrent = s; }
    ~CurrentScope() { tCurrent = previous; }
};
} // namespace

void* RoutineFramePool::allocate(std::size_t size) {
    // Rounds up to whole 64-byte units: 200 bytes gives class 4, a 256-byte block. `release`
    // repeats this sum, so it must be given the size used here.
    std::size_t cls = (size + CLASS_SIZE - 1) / CLASS_SIZE;
    if (cls >= CLASS_COUNT) {
        ++tHeapAllocations;
        return ::operator new(size);
    }
    // The slabs of one class hold 256, 256, 256, then 768 / 2 = 384 blocks. Released blocks go
    // back to a list, not to the heap.
    if (!tFreeLists[cls]) {
        // Frames come in slabs, each half as large again as all made so far, so a climbing peak of
        // routines reaches the heap a handful of times; the first holds a 41-knight match's boosts.
        const std::size_t slab = std::max<std::size_t>(256, tFramesMade[cls] / 2);
        ++tHeapAllocations;
        auto* memory = static_cast<char*>(::operator new(cls* CLASS_SIZE* slab));
        for (std::size_t i = 0; i < slab; ++i) {
            auto* node = reinterpret_cast<FreeNode*>(memory + i * cls * CLASS_SIZE);
            node->next = tFreeLists[cls];
            tFreeLists[cls] = node;
        }
        tFramesMade[cls] += slab;
    }
    FreeNode* node = tFreeLists[cls];
    tFreeLists[cls] = node->next;
    return node;
}

void RoutineFramePool::release(void* p, std::size_t size) noexcept {
    if (!p) return;
    std::size_t cls = (size + CLASS_SIZE - 1) / CLASS_SIZE;
    if (cls >= CLASS_COUNT) {
        ::operator delete(p);
        return;
    }
    auto* node = static_cast<FreeNode*>(p);
    node->next = tFreeLists[cls];
    tFreeLists[cls] = node;
}

std::size_t RoutineFramePool::heapAllocations() { return tHeapAllocations; }

void Routine::promise_type::unhandled_exception() noexcept {
    failed = true;
    try {
        // Rethrown only to learn its type. The exception ends here, so the routine moves on to its
        // final suspend and `resumeSlot` finds it done.
        throw;
    } catch (const std::exception& e) {
        Log::error(std::string("routine dropped after an exception: ") + e.what());
    } catch (...) {
        Log::error("routine dropped after an unknown exception");
    }
}

// Returning false lets the parent carry on without suspending, which happens when the child ended
// before its first wait. The child has a slot of its own, so stopping the parent later does not
// stop it.
bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    RoutineScheduler* scheduler = RoutineScheduler::current();
    if (!scheduler) return false;
    started = scheduler->start(parent.promise().owner, std::move(child));
    if (!scheduler->isRunning(started)) return false;
    auto& p = parent.promise();
    p.wait = WaitKind::Routine;
    p.waitingFor = started;
    p.suspendFrame = scheduler->frame();
    p.suspendPhase = scheduler->phase();
    return true;
}

bool detail::WaitAwaiter::await_ready() const noexcept {
    // Waits on time or frames always suspend, even `waitSeconds(0)`; only a wait on a routine that
    // has already ended is skipped.
    if (kind != WaitKind::Routine) return false;
    RoutineScheduler* s = RoutineScheduler::current();
    return !s || !s->isRunning(target);
}

void detail::WaitAwaiter::await_suspend(Routine::Handle h) noexcept {
    auto& p = h.promise();
    RoutineScheduler* s = RoutineScheduler::current();
    p.wait = kind;
    p.waitingFor = target;
    p.suspendFrame = s ? s->frame() : 0;
    p.suspendPhase = s ? s->phase() : 0;
    // Measured from the scheduler's clock, not from real time: at 2.0 a wait of 0.5 gives 2.5.
    p.resumeAt = (s ? s->now() : 0.0) + seconds;
}

RoutineScheduler::RoutineScheduler() {
    slots_.reserve(1024);
    freeSlots_.reserve(1024);
}

RoutineScheduler::~RoutineScheduler() {
    // Must come first: `unlink` then leaves the list heads alone, which live inside components
    // that may be gone.
    tearingDown_ = true;
    stopEverything();
}

std::uint32_t& RoutineScheduler::firstOf(Component* owner) {
    return owner ? owner->firstRoutine_ : ownerless_;
}

void RoutineScheduler::link(std::uint32_t index) {
    Slot& s = slots_[index];
    std::uint32_t& first = firstOf(s.owner);
    std::uint32_t before = NO_SLOT, after = first;
    // Finds the neighbours that keep the list sorted: slot 5 put into 2, 7 gets before = 2 and
    // after = 7.
    while (after != NO_SLOT && after < index) {
        before = after;
        after = slots_[after].nextOfOwner;
    }
    s.prevOfOwner = before;
    s.nextOfOwner = after;
    if (before != NO_SLOT)
        slots_[before].nextOfOwner = index;
    else
        first = index;
    if (after != NO_SLOT) slots_[after].prevOfOwner = index;
}

void RoutineScheduler::unlink(std::uint32_t index) {
    Slot& s = slots_[index];
    if (!tearingDown_) {
        if (s.prevOfOwner != NO_SLOT)
            slots_[s.prevOfOwner].nextOfOwner = s.nextOfOwner;
        else
            firstOf(s.owner) = s.nextOfOwner;
        if (s.nextOfOwner != NO_SLOT) slots_[s.nextOfOwner].prevOfOwner = s.prevOfOwner;
    }
    s.prevOfOwner = s.nextOfOwner = NO_SLOT;
}

RoutineScheduler* RoutineScheduler::current() { return tCurrent; }

RoutineHandle RoutineScheduler::start(Component* owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    h.promise().owner = owner;
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back({});
    }
    Slot& s = slots_[index];
    s.handle = h;
    s.owner = owner;
    s.active = true;
    s.resuming = false;
    s.stopRequested = false;
    link(index);
    ++running_;
    // Taken before the resume, which may grow `slots_` or free this slot. If the routine ends at
    // once, the slot's generation has moved on and this handle reports not running.
    RoutineHandle result{index, s.generation};
    resumeSlot(index);
    return result;
}

void RoutineScheduler::resumeSlot(std::uint32_t index) {
    {
        CurrentScope scope(this);
        slots_[index].resuming = true;
        Routine::Handle h = slots_[index].handle;
        h.promise().wait = WaitKind::None;
        h.resume();
    }
    // The slot vector may have grown while the routine ran: index again.
    Slot& s = slots_[index];
    s.resuming = false;
    // A stop requested during the resume takes effect here, when the frame is suspended and may be
    // destroyed.
    if (s.handle.done() || s.stopRequested) {
        destroySlot(index);
        return;
    }
    const auto& p = s.handle.promise();
    s.wait = p.wait;
    s.resumeAt = p.resumeAt;
    s.suspendFrame = p.suspendFrame;
    s.suspendPhase = p.suspendPhase;
    s.waitingFor = p.waitingFor;
}

void RoutineScheduler::destroySlot(std::uint32_t index) {
    // The frame is destroyed last. Destructors of its locals may call the scheduler, and by then
    // the slot is already unlinked, counted out and free for reuse.
    Routine::Handle h = slots_[index].handle;
    unlink(index);
    Slot& s = slots_[index];
    s.handle = {};
    s.owner = nullptr;
    s.wait = WaitKind::None;
    s.active = false;
    s.stopRequested = false;
    ++s.generation;
    freeSlots_.push_back(index);
    --running_;
    if (h) h.destroy();
}

bool RoutineScheduler::isRunning(RoutineHandle h) const {
    if (!h.valid() || h.index >= slots_.size()) return false;
    const Slot& s = slots_[h.index];
    // A routine with a pending stop counts as ended, so those waiting on it need not wait for its
    // frame to go.
    return s.active && s.generation == h.generation && !s.stopRequested;
}

void RoutineScheduler::stop(RoutineHandle h) {
    if (!isRunning(h)) return;
    Slot& s = slots_[h.index];
    if (s.resuming) {
        s.stopRequested = true; // destroyed once it suspends
    } else {
        destroySlot(h.index);
    }
}

void RoutineScheduler::stopAll(const Component* owner) {
    std::uint32_t& first = firstOf(const_cast<Component*>(owner));
    // In slot order. A stopped routine leaves the list at once (or, when it is the one
    // running, once it suspends); the walk goes on from the first slot past it.
    std::uint32_t i = first;
    while (i != NO_SLOT) {
        const std::uint32_t done = i;
        Slot& s = slots_[i];
        if (s.active && s.owner == owner) stop({i, s.generation});
        // Starts again from the head because destroying a frame can change the list. With 2, 5, 9
        // and 5 running, 2 goes, 5 is only flagged and stays, and the walk skips past it to 9.
        i = first;
        while (i != NO_SLOT && i <= done)
            i = slots_[i].nextOfOwner;
    }
}

void RoutineScheduler::stopEverything() {
    for (std::uint32_t i = 0; i < slots_.size(); ++i) {
        // A frame that is executing cannot be destroyed, so a routine in mid-resume is passed
        // over.
        if (slots_[i].active && !slots_[i].resuming) destroySlot(i);
    }
}

Component* RoutineScheduler::ownerOf(Routine::Handle h) const { return h ? h.promise().owner : nullptr; }

bool RoutineScheduler::ready(const Slot& s, double now, std::uint64_t frame) const {
    switch (s.wait) {
    case WaitKind::Seconds:
        // Both tests count: a zero wait made in frame 10 resumes in frame 11, not in the same
        // pass.
        return frame > s.suspendFrame && now >= s.resumeAt;
    case WaitKind::NextFrame:
        return frame > s.suspendFrame;
    case WaitKind::Routine:
        return !isRunning(s.waitingFor);
    case WaitKind::EndOfFrame:
    case WaitKind::None:
        return false;
    }
    return false;
}

void RoutineScheduler::resumeFramePhase(double now, std::uint64_t frame) {
    now_ = now;
    frame_ = frame;
    ++phase_;
    // Slots added during the pass are left for the next one. A routine that ends at slot 3
    // releases a waiter at slot 5 in this pass, but one at slot 1 only in the next.
    const std::size_t count = slots_.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        const Slot& s = slots_[i];
        if (!s.active || s.resuming || s.stopRequested) continue;
        if (ready(s, now, frame)) resumeSlot(i);
    }
}

void RoutineScheduler::resumeEndOfFramePhase(std::uint64_t frame) {
    frame_ = frame;
    const std::uint64_t phase = ++phase_;
    const std::size_t count = slots_.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        const Slot& s = slots_[i];
        if (!s.active || s.resuming || s.stopRequested) continue;
        // Compares phases because the frame number is the same in both passes. A wait made in
        // phase 6 resumes in phase 7; if the routine waits again, it records 7 and stays until the
        // next frame's end.
        if (s.wait == WaitKind::EndOfFrame && s.suspendPhase < phase) resumeSlot(i);
    }
}

} // namespace vl
