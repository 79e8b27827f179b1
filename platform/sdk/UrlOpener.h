#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Why an address may not be opened, or nullptr when it may. Only web addresses
// (http, https) and the store app's links (market) pass, and only when they cannot be
// mistaken for anything else by the program that opens them: no leading "-", only
// printable ASCII (no spaces, controls or other bytes: a link percent-encodes them),
// nothing absurdly long, and a web address names a host.
[[nodiscard]] const char* refusalOf(std::string_view address);
// The same checks with other schemes allowed, each written with its ":" ("vorlance:").
[[nodiscard]] const char* refusalOf(std::string_view address, std::span<const std::string_view> schemes);
// The part of those checks that any address handed to another program keeps, whatever
// its scheme: not empty, not too long, no leading "-", printable ASCII only.
[[nodiscard]] const char* addressBytesRefusal(std::string_view address);

// A folder on this machine as a file:// address, every byte outside the unreserved set
// percent-encoded (a space, "#" or "?" in a folder name would otherwise break it).
[[nodiscard]] std::string folderAddress(std::string_view absolutePath);

// Hands addresses to the system, which opens them in the user's browser or store app.
// Fire-and-forget: whether anything opened is not observed.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens `address` when refusalOf() lets it through; otherwise logs one line.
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
