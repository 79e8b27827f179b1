#pragma once

// Frame capture helpers: PNG encoding, and scaling an image through the renderer
// (upload, draw into a render target of the wanted size, read back).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/Image.h"

struct SDL_Renderer;

namespace vl {

enum class ScaleMode { Point, Bilinear, Trilinear };

// PNG bytes of an RGB or RGBA image (empty on failure).
std::vector<std::uint8_t> encodePng(const Image& img);
// Writes the PNG whole or not at all: a temporary file beside `path`, renamed
// over it (a link at `path` is replaced, never followed; the file is 0600).
bool savePng(const Image& img, const std::string& path);
// Decodes PNG bytes into RGBA (empty image on failure).
Image decodePng(const std::vector<std::uint8_t>& bytes);

// The image scaled to w x h, keeping its channel count. With a renderer the
// scaling runs on it (render target + read back); Trilinear first halves the
// image with a box filter until it is within twice the target (a mip chain), then
// filters bilinearly. Without a renderer the same filters run on the CPU.
Image scaleImage(SDL_Renderer* renderer, const Image& src, int w, int h, ScaleMode mode);

} // namespace vl
