/*
 * Stands between the event pump and the wrapped handler: an event goes to that handler first, and
 * only while a match is watched do key and pad presses also become pause, speed and stop calls.
 */
#include "app/WatchKeys.h"

#include "app/Game.h"
#include "app/MatchWatch.h"

namespace vl {

void WatchKeys::handleEvent(const SDL_Event& e, const ScreenMetrics& m) {
    next_.handleEvent(e, m);
    if (!game_.watching()) return;
    // Repeats are dropped, or a held Space would flip the pause over and over.
    if (e.type == SDL_KEYDOWN && !e.key.repeat) key(e.key.keysym.sym);
    if (e.type == SDL_CONTROLLERBUTTONDOWN) padButton(e.cbutton.button);
}

void WatchKeys::key(SDL_Keycode key) {
    switch (key) {
    case SDLK_SPACE:
        game_.toggleWatchPause();
        break;
    case SDLK_1:
    case SDLK_KP_1:
        game_.setWatchSpeed(1);
        break;
    case SDLK_2:
    case SDLK_KP_2:
        game_.setWatchSpeed(2);
        break;
    case SDLK_4:
    case SDLK_KP_4:
        game_.setWatchSpeed(4);
        break;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        game_.stopWatching();
        break;
    default:
        break;
    }
}

// Relies on the watching() check in handleEvent, since it dereferences watch() at once.
void WatchKeys::padButton(Uint8 button) {
    const MatchWatch& w = *game_.watch();
    // The shoulders move one place and stop at the ends: speed 2 is index 1, so right picks
    // SPEEDS[2], and speed 4 stays there.
    const int index = w.speed == 4 ? 2 : w.speed == 2 ? 1 : 0;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START:
        game_.toggleWatchPause();
        break;
    case SDL_CONTROLLER_BUTTON_B:
        game_.stopWatching();
        break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        game_.setWatchSpeed(MatchWatch::SPEEDS[index > 0 ? index - 1 : 0]);
        break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        game_.setWatchSpeed(MatchWatch::SPEEDS[index < 2 ? index + 1 : 2]);
        break;
    default:
        break;
    }
}

} // namespace vl
