/*
 * Logs the file's path and has the opener show its folder; subject and text go unused.
 */
#include "platform/sdk/DesktopShareSheet.h"

#include <filesystem>

#include "platform/engine/Log.h"

namespace vl {

void DesktopShareSheet::share(const std::string& filePath, std::string_view, std::string_view) {
    Log::info("screenshot ready to share: " + filePath);
    std::error_code ec;
    // Made absolute first, since a bare file name has no parent.
    std::filesystem::path folder = std::filesystem::absolute(filePath, ec).parent_path();
    if (ec) return;
    opener_.openFolder(folder.string());
}

} // namespace vl
