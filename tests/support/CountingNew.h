#pragma once

// Counts heap allocations while counting is on. Link CountingNew.cpp into a test
// binary of its own: it replaces the global allocation functions.

namespace vl::test {

void startCountingAllocations();
// Stops counting and returns the allocations made since the start.
long stopCountingAllocations();

} // namespace vl::test
