#pragma once

#include "platform/sdk/UrlOpener.h"

namespace vl {

// Hands checked addresses to the desktop's opener through SDL, which starts it with an
// argument list, never through a shell.
class DesktopUrlOpener final : public UrlOpener {
protected:
    void openChecked(const std::string& address) override;
};

} // namespace vl
