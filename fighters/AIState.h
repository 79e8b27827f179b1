/*
 * Two scoped enums with explicit 32-bit values, numbered upward from zero.
 */
#pragma once

#include <cstdint>

namespace vl {

enum class AIDifficulty : std::int32_t { Dumb = 0, Easy = 1, Normal = 2, Hard = 3, Hunter = 4 };
enum class AIState : std::int32_t { Idle = 0, Farming = 1, Targeting = 2 };

} // namespace vl
