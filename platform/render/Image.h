#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl {

// A CPU image, rows top to bottom, 3 (RGB) or 4 (RGBA, straight alpha) bytes a pixel.
struct Image {
    int w = 0, h = 0;
    int channels = 3;
    std::vector<std::uint8_t> px;

    Image() = default;
    Image(int width, int height, int ch)
        : w(width), h(height), channels(ch), px(std::size_t(width) * height * ch, 0) {}
    [[nodiscard]] bool empty() const { return w <= 0 || h <= 0; }
    [[nodiscard]] std::uint8_t* at(int x, int y) { return px.data() + (std::size_t(y) * w + x) * channels; }
    [[nodiscard]] const std::uint8_t* at(int x, int y) const {
        return px.data() + (std::size_t(y) * w + x) * channels;
    }
    // Row counted from the bottom, as screen captures and logos are addressed.
    [[nodiscard]] std::uint8_t* atFromBottom(int x, int y) { return at(x, h - 1 - y); }
    [[nodiscard]] const std::uint8_t* atFromBottom(int x, int y) const { return at(x, h - 1 - y); }
    void clear() {
        w = h = 0;
        px.clear();
    }
};

} // namespace vl
