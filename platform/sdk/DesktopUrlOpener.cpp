#include "platform/sdk/DesktopUrlOpener.h"

#include <SDL.h>

#include "platform/engine/Log.h"

namespace vl {

void DesktopUrlOpener::openChecked(const std::string& address) {
    if (addressBytesRefusal(address)) return; // the desktop's opener gets printable ASCII only
    if (SDL_OpenURL(address.c_str()) != 0)
        Log::warning(std::string("could not open an address: ") + SDL_GetError());
}

} // namespace vl
