#pragma once

#include <SDL.h>

#include "platform/render/Window.h"

namespace vl {

class Game;

// While a match is watched: Space and the pad's A or Start pause it, 1, 2 and 4 (and the
// pad's shoulders) set its speed, Escape, back and the pad's B close it. Every event still
// reaches the router, whose keys are then let go: none reaches the watched knight. The
// window and the page both pump their events through it.
class WatchKeys final : public SdlEventHandler {
public:
    WatchKeys(SdlEventHandler& next, Game& game) : next_(next), game_(game) {}
    void handleEvent(const SDL_Event& e, const ScreenMetrics& m) override;

private:
    void key(SDL_Keycode key);
    void padButton(Uint8 button);

    SdlEventHandler& next_;
    Game& game_;
};

} // namespace vl
