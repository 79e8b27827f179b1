#pragma once

// Counts heap allocations while counting is on: every operator new form, malloc,
// calloc, realloc and the aligned allocators, whoever calls them (SDL, the GL driver
// and the other libraries included). Link CountingNew.cpp into a test binary of its
// own: it replaces the global allocation functions.
//
// VL_ALLOC_TRACE=1 in the environment prints the stack of every counted allocation
// on standard error, to find what allocates.

namespace vl::test {

void startCountingAllocations();
// Stops counting and returns the allocations made since the start, on every thread.
long stopCountingAllocations();
// Of those, the ones not the game's own: made inside a DriverCall (a present, which SDL
// and the GL driver carry out) or on any thread but the one that started counting.
long driverAllocations();
struct DriverCall {
    DriverCall();
    ~DriverCall();
    DriverCall(const DriverCall&) = delete;
    DriverCall& operator=(const DriverCall&) = delete;
};
// False when the counter cannot see the heap at all (a sanitizer without its
// allocation hook): a count of zero then proves nothing.
bool countsEveryAllocation();

} // namespace vl::test
