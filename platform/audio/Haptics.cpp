#include "platform/audio/Haptics.h"

#include <SDL.h>

#include <algorithm>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#ifdef __EMSCRIPTEN__
// A named parameter rather than EM_ASM's $0, which the pedantic build warns of.
// clang-format off
EM_JS(void, vibrate, (int milliseconds), {
    if (typeof navigator != "undefined" && navigator.vibrate) navigator.vibrate(milliseconds);
});
// clang-format on
#endif

namespace vl {

void Haptics::buzz(float strength, int milliseconds) {
    if (milliseconds <= 0 || strength <= 0) return;
#ifdef __EMSCRIPTEN__
    (void)strength;
    vibrate(milliseconds);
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
