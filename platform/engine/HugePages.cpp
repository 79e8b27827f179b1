#include "platform/engine/HugePages.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#endif

namespace vl::hugepages {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)

namespace {

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25 // Linux 6.1; older kernels refuse it, which costs nothing
#endif

constexpr unsigned long HUGE_PAGE = 2ul << 20;

// Marks one stretch, whole huge pages only (the partial ones at either end stay as they
// are), and gathers it at once; else the kernel gathers it at its own pace.
unsigned long gather(unsigned long begin, unsigned long end) {
    const unsigned long from = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const unsigned long to = end & ~(HUGE_PAGE - 1);
    if (to <= from) return 0;
    void* start = reinterpret_cast<void*>(from);
    if (madvise(start, to - from, MADV_HUGEPAGE) != 0) return 0;
    madvise(start, to - from, MADV_COLLAPSE);
    return to - from;
}

} // namespace

void prepareHeap() {
    // Each time the heap grows it takes 32 MiB more than asked for, whole huge pages.
    mallopt(M_TOP_PAD, static_cast<int>(16 * HUGE_PAGE));
}

unsigned long gatherHeap() {
    // The heap is what the program break covers ("[heap]") and the private writable
    // mappings malloc makes for large blocks (no name): /proc/self/maps lists both.
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return 0;
    unsigned long total = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long from = 0, to = 0, offset = 0;
        char perms[8] = {};
        char name[256] = {};
        unsigned long inode = 0;
        const int fields =
            std::sscanf(line, "%lx-%lx %7s %lx %*s %lu %255s", &from, &to, perms, &offset, &inode, name);
        if (fields < 5 || std::strcmp(perms, "rw-p") != 0 || inode != 0) continue;
        if (fields == 6 && std::strcmp(name, "[heap]") != 0) continue; // stacks and the like
        total += gather(from, to);
    }
    std::fclose(maps);
    return total;
}

#else

void prepareHeap() {}
unsigned long gatherHeap() { return 0; }

#endif

} // namespace vl::hugepages
