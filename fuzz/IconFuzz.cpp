// Any bytes as a promoted app's icon, downloaded or read back from the store as
// Base64: only a PNG or JPEG whose header states at most 1024 x 1024 pixels reaches
// a decoder, and an icon that comes out has exactly the size its header states.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/render/IconDecoder.h"
#include "services/Security.h"

namespace {
void require(bool holds) {
    if (!holds) __builtin_trap();
}
constexpr int MAX_SIDE = 1024;

void check(std::span<const std::uint8_t> bytes) {
    const vl::PictureHeader header = vl::readPictureHeader(bytes);
    std::string error;
    const auto icon = vl::decodeIcon(bytes, MAX_SIDE, error);
    if (!icon) {
        require(!error.empty());
        return;
    }
    require(header.format != vl::PictureFormat::None);
    require(header.width <= MAX_SIDE && header.height <= MAX_SIDE);
    require(icon->w == header.width && icon->h == header.height && icon->channels == 4);
    require(icon->px.size() == std::size_t(icon->w) * icon->h * 4);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check({data, size});
    // The store's copy: Base64 text, strict, then the same gate.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = vl::Security::tryFromBase64(text)) {
        require(vl::Security::toBase64(*bytes).size() == text.size());
        check(*bytes);
    }
    return 0;
}
