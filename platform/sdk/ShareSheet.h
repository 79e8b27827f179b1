#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The platform's share sheet: hands a file with a subject and a text to the user's
// apps. Fire-and-forget: whether the user completes the share is not observed.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual void share(const std::string& filePath, std::string_view subject, std::string_view text) = 0;
    // What the player is told after the last share, where the folder the picture was
    // saved in means nothing to them (a browser page); empty: that folder is named.
    [[nodiscard]] virtual std::string sharedMessage() const { return {}; }
};

// Records every share, for tests.
class RecordingShareSheet final : public ShareSheet {
public:
    struct Shared {
        std::string filePath, subject, text;
    };
    void share(const std::string& filePath, std::string_view subject, std::string_view text) override {
        shared.push_back({filePath, std::string(subject), std::string(text)});
    }
    [[nodiscard]] std::string sharedMessage() const override { return told; }
    std::vector<Shared> shared;
    std::string told; // what it has the player told, as a page's sheet does
};

} // namespace vl
