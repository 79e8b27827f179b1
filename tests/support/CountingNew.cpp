#include "tests/support/CountingNew.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <execinfo.h>
#include <unistd.h>

// Every way onto the heap is counted, not only operator new: SDL, its renderers,
// SDL_ttf and the GL driver allocate with malloc and friends, and those are the
// allocations a frame in the window makes.
//
// Without AddressSanitizer the C allocation functions are replaced in the test
// binary, which the dynamic linker binds for every library too, and forward to
// glibc's own entry points (__libc_malloc and its kin: no dlsym, which would
// allocate while looking up the real malloc). Under AddressSanitizer the sanitizer
// owns malloc, and replacing it would hand its chunks to glibc; the sanitizer's
// allocation hook counts instead, operator new included.
#if defined(__SANITIZE_ADDRESS__)
#define VL_COUNT_BY_SANITIZER_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_COUNT_BY_SANITIZER_HOOK 1
#endif
#endif

namespace {
std::atomic<long> gAllocations{0};
std::atomic<long> gDriverAllocations{0};
std::atomic<bool> gCounting{false};
bool gTrace = false;
// Set while the tracer itself runs: backtrace() may allocate, and those are not ours.
thread_local bool tInTrace = false;
// The thread that counts, and whether it is inside a driver's call.
thread_local bool tCounter = false;
thread_local int tInDriver = 0;

void counted() {
    if (!gCounting.load(std::memory_order_relaxed) || tInTrace) return;
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (!tCounter || tInDriver) gDriverAllocations.fetch_add(1, std::memory_order_relaxed);
    if (!gTrace) return;
    // VL_ALLOC_TRACE=1: the stack of every counted allocation on standard error, to
    // find what allocates (backtrace_symbols_fd writes without allocating).
    tInTrace = true;
    void* frames[48];
    const int n = backtrace(frames, 48);
    static const char SEP[] = "--- allocation\n";
    [[maybe_unused]] ssize_t w = write(STDERR_FILENO, SEP, sizeof SEP - 1);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    tInTrace = false;
}
} // namespace

#ifdef VL_COUNT_BY_SANITIZER_HOOK

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void onSanitizerMalloc(const volatile void*, size_t) { counted(); }
void onSanitizerFree(const volatile void*) {}
const bool gHooked = __sanitizer_install_malloc_and_free_hooks(onSanitizerMalloc, onSanitizerFree) != 0;
} // namespace

#else

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    counted();
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) {
    counted();
    return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) {
    // Shrinking or freeing through realloc takes nothing new from the heap, but a
    // grown block may move: counted whenever it asks for bytes.
    if (n != 0) counted();
    return __libc_realloc(p, n);
}
void* reallocarray(void* p, size_t count, size_t n) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, n, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, bytes);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t n) {
    counted();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    counted();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    counted();
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) {
    counted();
    return __libc_valloc(n);
}
void* pvalloc(size_t n) {
    counted();
    return __libc_pvalloc(n);
}
} // extern "C"

namespace {
void* newBlock(std::size_t n) {
    counted();
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* newAligned(std::size_t n, std::align_val_t al) {
    counted();
    if (void* p = __libc_memalign(static_cast<size_t>(al), n ? n : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

// Every form of operator new and delete, on the same glibc heap as malloc.
void* operator new(std::size_t n) { return newBlock(n); }
void* operator new[](std::size_t n) { return newBlock(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return newBlock(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return newBlock(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t al) { return newAligned(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return newAligned(n, al); }
void* operator new(std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    try {
        return newAligned(n, al);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
    try {
        return newAligned(n, al);
    } catch (...) {
        return nullptr;
    }
}
// Every block above comes from glibc's heap, so __libc_free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
#pragma GCC diagnostic pop

#endif

namespace vl::test {

bool countsEveryAllocation() {
#ifdef VL_COUNT_BY_SANITIZER_HOOK
    return gHooked;
#else
    return true;
#endif
}

void startCountingAllocations() {
    const char* trace = std::getenv("VL_ALLOC_TRACE");
    gTrace = trace && *trace && *trace != '0';
    if (gTrace) {
        // The first backtrace loads the unwinder, which allocates: done here, uncounted.
        void* frame[2];
        backtrace(frame, 2);
    }
    gAllocations = 0;
    gDriverAllocations = 0;
    tCounter = true;
    gCounting = true;
}

long driverAllocations() { return gDriverAllocations.load(); }

DriverCall::DriverCall() { ++tInDriver; }
DriverCall::~DriverCall() { --tInDriver; }

long stopCountingAllocations() {
    gCounting = false;
    return gAllocations.load();
}

} // namespace vl::test
