#pragma once

#include "platform/sdk/ShareSheet.h"
#include "platform/sdk/UrlOpener.h"

namespace vl {

// The desktop's stand-in for a phone's share sheet: the shared file is kept and the
// folder holding it is opened, so the player can send it on.
class DesktopShareSheet final : public ShareSheet {
public:
    explicit DesktopShareSheet(UrlOpener& opener) : opener_(opener) {}
    void share(const std::string& filePath, std::string_view subject, std::string_view text) override;

private:
    UrlOpener& opener_;
};

} // namespace vl
