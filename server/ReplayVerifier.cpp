#include "server/ReplayVerifier.h"

namespace vl::server {

namespace {

// Without the game's replay library linked in, no build is known to this server: a
// record is refused, never ranked unverified.
class ReplayVerifier : public RecordVerifier {
public:
    explicit ReplayVerifier(std::filesystem::path assetsDir) : assetsDir_(std::move(assetsDir)) {}
    Verdict verify(std::string_view) override { return Verdict{false, "unknown build", 0, 0, 0, {}}; }

private:
    std::filesystem::path assetsDir_;
};

} // namespace

std::unique_ptr<RecordVerifier> makeReplayVerifier(const std::filesystem::path& assetsDir) {
    return std::make_unique<ReplayVerifier>(assetsDir);
}

} // namespace vl::server
