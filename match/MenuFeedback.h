#pragma once

#include <string_view>

namespace vl {

// A short message on screen answering a menu button, for an action whose outcome
// the player would not otherwise see (a page opening outside the game, a file
// saved). Implemented by the screens the app builds.
class MenuFeedback {
public:
    virtual ~MenuFeedback() = default;
    virtual void say(std::string_view message) = 0;
};

} // namespace vl
