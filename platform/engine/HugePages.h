#pragma once

// A big match visits thousands of objects a frame, each in heap blocks of its own:
// with 4 KiB pages nearly every one of those visits misses the TLB as well as the
// cache. Backed by transparent huge pages (2 MiB), the heap a scene is built on needs
// a few hundred TLB entries instead of tens of thousands.
//
// Both steps are advice: where the system has no transparent huge pages (or another
// allocator serves the heap, as under a sanitizer) they do nothing, and the game runs
// as before.
namespace vl::hugepages {

// Before the scene is built: the heap grows in large steps, so that what the scene
// allocates lies in few, large stretches.
void prepareHeap();

// After the scene is built (every pool filled): the heap so far is marked for huge
// pages and gathered into them at once. Returns the bytes of heap so marked.
unsigned long gatherHeap();

} // namespace vl::hugepages
