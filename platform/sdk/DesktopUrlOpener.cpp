#include "platform/sdk/DesktopUrlOpener.h"

#include <SDL.h>

#include "platform/engine/Log.h"

namespace vl {

void DesktopUrlOpener::openChecked(const std::string& address) {
    std::string error;
    if (!addressBytesAllowed(address, error)) return; // the desktop's opener gets printable ASCII only
    if (SDL_OpenURL(address.c_str()) != 0) Log::warning(std::string("address not opened: ") + SDL_GetError());
}

} // namespace vl
