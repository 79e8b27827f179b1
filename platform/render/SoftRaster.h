#pragma once

// Drawing straight into a 32-bit pixel buffer, span by span with bilinear sampling at
// sub-pixel positions, where SDL's software path blends whole bounding boxes.
// Images are premultiplied, in the target's channel order, with a one-texel clear
// border, so bilinear sampling fades every edge of a quad instead of cutting it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Image.h"

namespace vl::soft {

struct Target {
    std::uint32_t* px = nullptr;
    int stride = 0; // in pixels
    int w = 0, h = 0;
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0; // half-open, inside the buffer
    bool redLow = false; // red in the low byte (ABGR order) instead of the third
    // A translucent fill over the whole target that every draw is folded into, as if
    // it were drawn over them all afterwards: premultiplied, in the target's order;
    // alpha 0 for none. Saves blending every pixel of the window once more for it.
    std::uint32_t veil = 0;
    [[nodiscard]] bool ok() const { return px && w > 0 && h > 0; }
    [[nodiscard]] std::uint32_t* row(int y) const { return px + size_t(y) * size_t(stride); }
};

// A premultiplied image of w x h texels stored with its transparent border
// ((w + 2) x (h + 2) words).
struct Texels {
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    [[nodiscard]] int stride() const { return w + 2; }
    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return px[size_t(y + 1) * size_t(w + 2) + size_t(x + 1)];
    }
};

enum class Op : std::uint8_t { Over, Add };

// A modulation (a premultiplied colour every texel is multiplied by) that changes
// nothing: opaque white.
constexpr std::uint32_t UNMODULATED = 0xffffffffu;

// The art image (straight RGBA) multiplied by the tint, premultiplied, bordered.
Texels tintedTexels(const Image& art, Color tint, bool redLow);
// The art image premultiplied and bordered, into `out`, whose storage is reused: art
// kept once in white and tinted as it is drawn (the `mod` of the draws below).
void premultipliedTexels(const Image& art, bool redLow, Texels& out);
// One premultiplied pixel of that colour in the target's order.
std::uint32_t premultiplied(Color c, bool redLow);

// The image spread over the parallelogram with corners o (texel 0,0), o + ex (the
// top right) and o + ey (the bottom left), in pixels; every texel multiplied by the
// premultiplied colour `mod` (in the target's order) on the way.
void drawTexels(const Target& t, const Texels& img, Vec2 o, Vec2 ex, Vec2 ey, Op op,
                std::uint32_t mod = UNMODULATED);
// The image unscaled with its top left corner at o (to 1/256 of a pixel).
void placeTexels(const Target& t, const Texels& img, Vec2 o, Op op, std::uint32_t mod = UNMODULATED);
// The same, every texel multiplied by the premultiplied colour (in the target's order),
// blended over: text in its colour and fade.
void drawTexelsModulated(const Target& t, const Texels& img, Vec2 o, Vec2 ex, Vec2 ey, std::uint32_t premul);
// Premultiplied, bordered texels of a straight-alpha ARGB8888 image (stride in pixels),
// into `out`, whose storage is reused.
void texelsFromArgb(const std::uint32_t* px, int w, int h, int stride, bool redLow, Texels& out);
// A part of the image (sx, sy, sw, sh texels) copied unscaled to whole pixel dx, dy.
void blitTexels(const Target& t, const Texels& img, int sx, int sy, int sw, int sh, int dx, int dy, Op op,
                std::uint32_t mod = UNMODULATED);
// A flat triangle, blended over. Pixels whose centres lie inside are covered, with
// shared edges owned by one side only, so a strip of triangles blends each pixel once.
void fillTriangle(const Target& t, Vec2 a, Vec2 b, Vec2 c, std::uint32_t premul);
// A flat convex polygon of 3 or 4 corners, by the same rule.
void fillConvex(const Target& t, const Vec2* v, int n, std::uint32_t premul);
// A flat quad (corners in order); one that folds over is filled as two triangles.
void fillQuad(const Target& t, const Vec2* q, std::uint32_t premul);
// Whole pixels [x0, x1) x [y0, y1), blended over.
void fillRect(const Target& t, int x0, int y0, int x1, int y1, std::uint32_t premul);

// Whether the loops of eight pixels (AVX2, where the processor has it) are used; they
// give the same bits as the loops of four, and tests turn them off to hold them to
// those. Returns whether they are used now.
bool useWideLoops(bool on);

// Whole pixels [x0, x1) x [y0, y1) in one opaque colour.
struct OpaqueBox {
    int x0, y0, x1, y1;
    std::uint32_t premul;
};
// Rows [y0, y1) of the target filled with an opaque colour, the clip aside, and then
// the opaque boxes on them inside the clip one after the other, as fillRect would
// draw them: a row at a time, so that each row is written while it is in the cache
// instead of the lines of a grid coming back to every row after the clear.
void clearWithBoxes(const Target& t, int y0, int y1, std::uint32_t background, const OpaqueBox* boxes,
                    int count);

} // namespace vl::soft
