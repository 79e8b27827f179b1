#pragma once

// Pictures from outside (a promoted app's icon from the network or from the stored
// preferences) are decoded only as PNG or JPEG, each by its own decoder, and only
// after the size their header states has been found within bounds, so that a few
// bytes claiming a giant picture never reach a decoder that would allocate it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/render/Image.h"

namespace vl {

enum class PictureFormat { None, Png, Jpeg };

struct PictureHeader {
    PictureFormat format = PictureFormat::None;
    int width = 0, height = 0;
};

// The format and size a PNG (its IHDR) or JPEG (its first frame header) states;
// format None when the bytes are neither or the header is cut short.
[[nodiscard]] PictureHeader readPictureHeader(std::span<const std::uint8_t> bytes);

// The picture as RGBA when it is a PNG or JPEG of at most maxSide x maxSide pixels
// whose decoded size matches its header; otherwise nothing, and why in `error`.
[[nodiscard]] std::optional<Image> decodeIcon(std::span<const std::uint8_t> bytes, int maxSide,
                                              std::string& error);

} // namespace vl
