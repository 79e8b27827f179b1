#pragma once

#include "platform/sdk/ShareSheet.h"
#include "platform/sdk/UrlOpener.h"

namespace vl {

// In a browser page the page itself is the system: checked web addresses open in a
// new tab (window.open, without a way back to this page); a store app's link or a
// folder of the page's own file system has nothing to open it, and is only logged.
class WebUrlOpener final : public UrlOpener {
protected:
    void openChecked(const std::string& address) override;
};

// The browser's share sheet (navigator.share) with the screenshot as a file, where
// the browser has one and takes files; otherwise the page downloads the picture as
// "shared img.png" and says so. The game never waits for the answer.
class WebShareSheet final : public ShareSheet {
public:
    void share(const std::string& filePath, std::string_view subject, std::string_view text) override;
    [[nodiscard]] std::string sharedMessage() const override { return told_; }

private:
    std::string told_;
};

} // namespace vl
