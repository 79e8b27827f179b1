/*
 * A seed is spread over two state words by splitmix, and each draw advances that state once, so
 * the same seed and the same order of calls give the same values.
 */
#include "platform/engine/Random.h"

namespace vl {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

// The two words come from different inputs to a one-to-one mixing, so they differ and the state is
// never all zero, which next() could not leave.
void Random::setSeed(std::uint64_t seed) {
    std::uint64_t s = seed;
    state_[0] = splitmix(s);
    state_[1] = splitmix(s);
}

// xorshift128+: small, fast and identical on every platform.
std::uint64_t Random::next() {
    std::uint64_t s1 = state_[0];
    const std::uint64_t s0 = state_[1];
    state_[0] = s0;
    s1 ^= s1 << 23;
    state_[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return state_[1] + s0;
}

float Random::value01() {
    // 24 random bits over 2^24 - 1 steps, so both 0 and 1 come out.
    std::uint32_t bits = static_cast<std::uint32_t>(next() >> 40);
    return static_cast<float>(bits) / 16777215.0f;
}

float Random::range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * value01();
}

int Random::range(int minInclusive, int maxExclusive) {
    // Returns without drawing, so an empty range does not advance the sequence.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened first, so the full int range does not overflow. range(3, 7) has span 4 and gives 3
    // to 6.
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(next() % span));
}

} // namespace vl
