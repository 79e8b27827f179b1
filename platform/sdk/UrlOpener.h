#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Whether an address may be opened; `error` says why not. Only web (http, https) and
// store (market) addresses pass, in a form the opening program cannot mistake:
// - no leading "-", printable ASCII only (a link percent-encodes the rest);
// - at most 2048 bytes, and a web address names a host.
[[nodiscard]] bool mayOpen(std::string_view address, std::string& error);
// The same checks with other schemes allowed, each written with its ":" ("vorlance:").
[[nodiscard]] bool mayOpen(std::string_view address, std::span<const std::string_view> schemes,
                           std::string& error);
// The checks any address handed to another program passes, whatever its scheme: not
// empty, not too long, no leading "-", printable ASCII only.
[[nodiscard]] bool addressBytesAllowed(std::string_view address, std::string& error);

// A folder on this machine as a file:// address, every byte outside the unreserved set
// percent-encoded (a space, "#" or "?" in a folder name would otherwise break it).
[[nodiscard]] std::string folderAddress(std::string_view absolutePath);

// Hands addresses to the system, which opens them in the user's browser or store app.
// Fire-and-forget: whether anything opened is not observed.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens `address` when mayOpen() lets it through; otherwise logs one line.
    void open(std::string_view address);
    // Shows a folder of this machine in the desktop's file manager.
    void openFolder(std::string_view absolutePath);

protected:
    // Receives only addresses that passed the checks.
    virtual void openChecked(const std::string& address) = 0;
};

// Records every address that passed the checks, for tests.
class RecordingUrlOpener final : public UrlOpener {
public:
    std::vector<std::string> opened;

protected:
    void openChecked(const std::string& address) override { opened.push_back(address); }
};

} // namespace vl
