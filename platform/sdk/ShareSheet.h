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
    std::vector<Shared> shared;
};

} // namespace vl
