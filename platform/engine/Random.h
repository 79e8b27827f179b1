#pragma once

#include <cstdint>

namespace vl {

// The scene's seedable random source. Float ranges include both ends; integer
// ranges exclude the upper end (an empty integer range gives its lower end).
class Random {
public:
    explicit Random(std::uint64_t seed = 1) { setSeed(seed); }
    void setSeed(std::uint64_t seed);

    float range(float minInclusive, float maxInclusive);
    int range(int minInclusive, int maxExclusive);
    // Uniform in [0, 1], both ends possible.
    float value01();

private:
    std::uint64_t next();
    std::uint64_t state_[2] = {0, 0};
};

} // namespace vl
