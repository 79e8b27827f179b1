#pragma once

// A left click at a button's centre as SDL hands it to a game's window: the event queue
// the window pumps, so the click goes the whole way through the UI system.

#include <SDL.h>

#include "platform/engine/GameObject.h"
#include "platform/ui/UI.h"

namespace vl::test {

inline void pushClick(const Button& b, SDL_Window* window) {
    const Rect r = b.gameObject()->getComponent<RectLayout>()->screenRect;
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.x = static_cast<int>(r.x + r.w / 2);
        e.button.y = static_cast<int>(r.y + r.h / 2);
        SDL_PushEvent(&e);
    }
}

} // namespace vl::test
