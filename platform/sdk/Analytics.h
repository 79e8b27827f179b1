#pragma once

#include <string_view>

namespace vl {

// Design events: named moments of play ("GD_Score"), optionally with a value.
// Calls come from the game's main thread and return at once.
class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void designEvent(std::string_view name) = 0;
    virtual void designEvent(std::string_view name, float value) = 0;
};

} // namespace vl
