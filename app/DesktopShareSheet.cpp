/*
 * Shares a screenshot by logging its path and having SDL open the folder that holds it.
 */
#include "app/DesktopShareSheet.h"

#include <SDL.h>

#include <filesystem>

#include "platform/engine/Log.h"

namespace vl {

void DesktopShareSheet::share(const std::string& filePath, std::string_view, std::string_view) {
    Log::info("screenshot ready to share: " + filePath);
    std::error_code ec;
    // A file URL needs an absolute path; if none can be formed, only the log line remains.
    std::filesystem::path folder = std::filesystem::absolute(filePath, ec).parent_path();
    if (ec) return;
    if (SDL_OpenURL(("file://" + folder.string()).c_str()) != 0) {
        Log::warning(std::string("could not open the screenshot's folder: ") + SDL_GetError());
    }
}

} // namespace vl
