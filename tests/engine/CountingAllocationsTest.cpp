// The allocation counter sees every way onto the heap, or the zero the allocation
// tests expect would prove nothing about the libraries that allocate with malloc.
#include <gtest/gtest.h>

#include "tests/support/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <new>
#include <thread>

namespace {

// Called through volatile pointers so the compiler cannot fold an allocation and
// its release away.
template <typename F> F* opaque(F* f) {
    F* volatile p = f;
    return p;
}

struct alignas(64) Wide {
    char bytes[64];
};

struct Case {
    const char* name;
    void (*allocateAndRelease)();
};

const Case CASES[] = {
    {"malloc", [] { opaque (&free)(opaque(&malloc)(24)); }},
    {"calloc", [] { opaque (&free)(opaque(&calloc)(3, 8)); }},
    {"realloc from null", [] { opaque (&free)(opaque(&realloc)(nullptr, 40)); }},
    {"aligned_alloc", [] { opaque (&free)(opaque(&aligned_alloc)(64, 128)); }},
    {"memalign", [] { opaque (&free)(opaque(&memalign)(32, 96)); }},
    {"posix_memalign",
     [] {
         void* p = nullptr;
         if (opaque(&posix_memalign)(&p, 64, 100) == 0) opaque (&free)(p);
     }},
    {"strdup (glibc's own malloc inside)", [] { opaque (&free)(opaque(&strdup)("a text that is copied")); }},
    {"new", [] { delete opaque(+[] { return new long(5); })(); }},
    {"new[]", [] { delete[] opaque(+[] { return new char[33]; })(); }},
    {"nothrow new", [] { ::operator delete(opaque(+[] { return ::operator new(17, std::nothrow); })()); }},
    {"aligned new", [] { delete opaque(+[] { return new Wide; })(); }},
    {"aligned new[]", [] { delete[] opaque(+[] { return new Wide[3]; })(); }},
};

} // namespace

TEST(CountingAllocations, EveryAllocationFunctionCountsOnce) {
    ASSERT_TRUE(vl::test::countsEveryAllocation()) << "this build has no way to see the heap";
    for (const Case& c : CASES) {
        vl::test::startCountingAllocations();
        c.allocateAndRelease();
        const long n = vl::test::stopCountingAllocations();
        EXPECT_EQ(n, 1) << c.name; // seen, and not twice (operator new sits on malloc)
    }
}

TEST(CountingAllocations, ReleasingAndStoppedCountingCountNothing) {
    void* p = opaque(&malloc)(64);
    vl::test::startCountingAllocations();
    opaque (&free)(p);
    EXPECT_EQ(vl::test::stopCountingAllocations(), 0);
    opaque (&free)(opaque(&malloc)(64));
    EXPECT_EQ(vl::test::stopCountingAllocations(), 0) << "counting stayed on";
}

// What a present makes inside SDL and the driver, and what their threads make, is kept
// apart from the game's own: a window test asserts the game's part alone.
TEST(CountingAllocations, DriverCallsAndOtherThreadsCountApart) {
    vl::test::startCountingAllocations();
    opaque (&free)(opaque(&malloc)(24)); // the game's
    {
        vl::test::DriverCall inDriver;
        opaque (&free)(opaque(&malloc)(24));
        opaque (&free)(opaque(&malloc)(24));
    }
    opaque (&free)(opaque(&malloc)(24)); // the game's again, after the call
    EXPECT_EQ(vl::test::driverAllocations(), 2);
    EXPECT_EQ(vl::test::stopCountingAllocations(), 4);

    // A thread already running (as a driver's are) allocates while this one counts.
    std::atomic<int> stage{0};
    std::thread other([&] {
        stage = 1; // started, and done with what starting takes
        while (stage.load() != 2)
            std::this_thread::yield();
        opaque (&free)(opaque(&malloc)(24));
        stage = 3;
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    vl::test::startCountingAllocations();
    stage = 2;
    while (stage.load() != 3)
        std::this_thread::yield();
    EXPECT_EQ(vl::test::driverAllocations(), 1);
    EXPECT_EQ(vl::test::stopCountingAllocations(), 1);
    other.join();
}
