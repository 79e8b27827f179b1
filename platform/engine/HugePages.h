#pragma once

// The heap a big scene is built on, backed by transparent huge pages, so a frame over
// thousands of objects misses the TLB far less. Advice only: without them, nothing changes.
namespace vl::hugepages {

// Before the scene is built: the heap grows in large steps, so that what the scene
// allocates lies in few, large stretches.
void prepareHeap();

// After the scene is built (every pool filled): the heap so far is marked for huge
// pages and gathered into them at once. Returns the bytes of heap so marked.
unsigned long gatherHeap();

} // namespace vl::hugepages
