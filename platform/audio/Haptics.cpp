#include "platform/audio/Haptics.h"

#include <SDL.h>

#include <algorithm>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace vl {

void Haptics::buzz(float strength, int milliseconds) {
    if (milliseconds <= 0 || strength <= 0) return;
#ifdef __EMSCRIPTEN__
    (void)strength;
    // clang-format off
    EM_ASM({
        if (typeof navigator != "undefined" && navigator.vibrate) navigator.vibrate($0);
    }, milliseconds);
    // clang-format on
#endif
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
    const auto level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 0xffff);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        // Only the pads the input layer has opened; a look-up opens nothing.
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (pad) SDL_GameControllerRumble(pad, level, level, static_cast<Uint32>(milliseconds));
    }
}

} // namespace vl
