/*
 * Checks the portable sine, cosine, arc cosine and arc tangent with three degrees of strictness.
 * Known values must match bit for bit, wide sweeps must stay within one representable float of the
 * double functions, and a hash over many results must equal a fixed number. A changed rounding can
 * therefore pass the sweeps and still fail the hash.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/engine/PortableMath.h"

using namespace vl;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Distance in representable floats (0: the same bits, but for the two zeros).
std::int64_t ulps(float a, float b) {
    // Turns the bits into an integer that rises with the float's value. Negative floats are stored
    // as sign and magnitude, so the sign bit is cleared and the rest negated: both zeros give 0,
    // and the smallest floats either side give 1 and -1, 2 apart.
    auto order = [](float f) {
        const auto i = std::bit_cast<std::int32_t>(f);
        return i < 0 ? -static_cast<std::int64_t>(i & 0x7fffffff) : static_cast<std::int64_t>(i);
    };
    return std::llabs(order(a) - order(b));
}

// Unlike ==, this tells 0.0 from -0.0, which the signed zero rows depend on.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

} // namespace

// The values with one right answer, some of which the page's C library misses by an ulp.
TEST(PortableMath, ExactCasesAndEdges) {
    // Hex literals fix the wanted bits: 0x1.921fb6p+1f is the float nearest pi, and a lower
    // exponent gives pi/2 (p+0) and pi/4 (p-1).
    struct Case {
        const char* what;
        float got, want;
    } cases[] = {
        {"sin 0", portable::sin(0.0f), 0.0f},
        {"sin -0", portable::sin(-0.0f), -0.0f},
        {"cos 0", portable::cos(0.0f), 1.0f},
        {"cos -0", portable::cos(-0.0f), 1.0f},
        {"acos 1", portable::acos(1.0f), 0.0f},
        {"acos 0", portable::acos(0.0f), 0x1.921fb6p+0f},
        {"acos -1", portable::acos(-1.0f), 0x1.921fb6p+1f},
        {"atan2 +0 +0", portable::atan2(0.0f, 0.0f), 0.0f},
        {"atan2 -0 +0", portable::atan2(-0.0f, 0.0f), -0.0f},
        {"atan2 +0 -0", portable::atan2(0.0f, -0.0f), 0x1.921fb6p+1f},
        {"atan2 -0 -1", portable::atan2(-0.0f, -1.0f), -0x1.921fb6p+1f},
        {"atan2 1 0", portable::atan2(1.0f, 0.0f), 0x1.921fb6p+0f},
        {"atan2 -1 -0", portable::atan2(-1.0f, -0.0f), -0x1.921fb6p+0f},
        {"atan2 1 1", portable::atan2(1.0f, 1.0f), 0x1.921fb6p-1f},
        {"atan2 inf inf", portable::atan2(INF, INF), 0x1.921fb6p-1f},
        {"atan2 inf -inf", portable::atan2(INF, -INF), 0x1.2d97c8p+1f},
        {"atan2 1 -inf", portable::atan2(1.0f, -INF), 0x1.921fb6p+1f},
        {"atan2 -1 inf", portable::atan2(-1.0f, INF), -0.0f},
        {"atan2 -inf 5", portable::atan2(-INF, 5.0f), -0x1.921fb6p+0f},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameBits(c.got, c.want)) << c.what << ": " << c.got << " for " << c.want;
    for (float x : {NaN, INF, -INF}) {
        EXPECT_TRUE(std::isnan(portable::sin(x))) << x;
        EXPECT_TRUE(std::isnan(portable::cos(x))) << x;
    }
    // 1.0000001f rounds to the first float above 1, so the domain must end exactly at 1.
    for (float x : {NaN, 1.0000001f, -1.0000001f, INF})
        EXPECT_TRUE(std::isnan(portable::acos(x))) << x;
    EXPECT_TRUE(std::isnan(portable::atan2(NaN, 1.0f)));
    EXPECT_TRUE(std::isnan(portable::atan2(1.0f, NaN)));
}

// Within an ulp of the double functions rounded to float: over the angles a match turns
// through, the floats nearest the multiples of pi/2 among them, and far out.
TEST(PortableMath, WithinAnUlpOfTheDoubleFunctions) {
    std::int64_t worst[4] = {};
    auto check = [&](float x) {
        const double d = x;
        worst[0] = std::max(worst[0], ulps(portable::sin(x), static_cast<float>(std::sin(d))));
        worst[1] = std::max(worst[1], ulps(portable::cos(x), static_cast<float>(std::cos(d))));
        if (std::fabs(x) <= 1)
            worst[2] = std::max(worst[2], ulps(portable::acos(x), static_cast<float>(std::acos(d))));
        // This line crosses both axes, at y = -1.5 and near x = 4.05, so one sweep takes atan2
        // through three quadrants.
        const float y = x * 0.37f - 1.5f;
        worst[3] =
            std::max(worst[3], ulps(portable::atan2(y, x), static_cast<float>(std::atan2(double(y), d))));
    };
    // Covers -8 to 8, a little over a full turn each way.
    for (int i = -2'000'000; i <= 2'000'000; ++i)
        check(static_cast<float>(i) * 4e-6f);
    // Steps grow by ratio, since even ones would pass over the tiny magnitudes.
    for (float x = 1e-30f; x < 1e-3f; x *= 1.01f) {
        check(x);
        check(-x);
    }
    // k runs 1, 2.37, 4.2469 and so on, rounded to 1, 2, 4. Near these multiples the sine or
    // cosine is almost zero, where a small error in reducing the angle costs many ulps.
    for (double k = 1; k < 2e6; k = k * 1.37 + 1) {
        const float near = static_cast<float>(std::round(k) * (M_PI / 2));
        check(near);
        check(std::nextafter(near, INF));
        check(-std::nextafter(near, 0.0f));
    }
    for (float x = 1e6f; x < 2.6e8f; x *= 1.001f)
        check(x);
    EXPECT_LE(worst[0], 1) << "sin";
    EXPECT_LE(worst[1], 1) << "cos";
    EXPECT_LE(worst[2], 1) << "acos";
    EXPECT_LE(worst[3], 1) << "atan2";
}

// The same bits in every build: a change to the functions, or to how they are compiled
// (a fused multiply-add), shows here as on the page (scripts/web-match-test.sh).
TEST(PortableMath, PinnedResults) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Each result is mixed into all those before it, so the order and number of fold calls are
    // part of the pinned value.
    auto fold = [&hash](float v) { hash = (hash ^ std::bit_cast<std::uint32_t>(v)) * 0x100000001b3ull; };
    for (std::uint32_t i = 0; i < 200000; ++i) {
        const float x = (static_cast<float>(i) - 100000.0f) * 0.0001234f;
        fold(portable::sin(x));
        fold(portable::cos(x));
        // x reaches about 12.34 either way; the scaling keeps the argument inside the domain of
        // acos, so no NaN enters the hash.
        fold(portable::acos(x * 0.0001f));
        fold(portable::atan2(x, 1.0f - x * 0.5f));
    }
    fold(portable::sin(1e30f));
    fold(portable::cos(-3e12f));
    EXPECT_EQ(hash, 0x9359f95a92b86ba8ull) << std::hex << hash;
}
