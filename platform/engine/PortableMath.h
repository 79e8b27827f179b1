#pragma once

// The float functions a match calls, worked out the same way in every build: double
// arithmetic and square roots only, which IEEE 754 fixes to the bit, so no C library's
// own sinf (glibc's picks a variant by processor, the page's is musl's) enters a match.
// Within 1 ulp of the exact value for |x| < 2^28; beyond, still the same everywhere.
namespace vl::portable {

[[nodiscard]] float sin(float x);
[[nodiscard]] float cos(float x);
// NaN outside -1..1.
[[nodiscard]] float acos(float x);
// The quadrants, zeros and infinities as the C library's atan2f has them.
[[nodiscard]] float atan2(float y, float x);

} // namespace vl::portable
