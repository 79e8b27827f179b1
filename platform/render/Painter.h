#pragma once

// Immediate drawing on an SDL renderer: cached procedural art (tinted), filled and
// rounded rectangles, ribbons and cached text. With a null renderer (headless) every
// call is a no-op, and text measuring still answers.
//
// On the software renderer of a window, art, rectangles and ribbons are drawn
// straight into the window's pixels (platform/render/SoftRaster.h): SDL's own
// software path blends a turned quad's whole bounding box through a scratch
// surface and pays several times over for a tinted blit. SDL's queue is flushed
// first, so the order of drawing is kept; text still goes through SDL.

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/ShapeArt.h"
#include "platform/render/SoftRaster.h"
#include "platform/render/TextCache.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;
struct SDL_FRect;

namespace vl {

struct PixelRect {
    float x = 0, y = 0, w = 0, h = 0; // pixels, y down
};

enum class Blend { Alpha, Add };

class Painter {
public:
    explicit Painter(SDL_Renderer* renderer);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    [[nodiscard]] SDL_Renderer* renderer() const { return r_; }
    [[nodiscard]] bool headless() const { return r_ == nullptr; }
    // A new frame: whether to draw straight into the window's pixels is decided
    // again (renderer target, scale, viewport, pixel format).
    void beginFrame() { targetKnown_ = false; }

    // Art over a quad given by its corners TL, TR, BR, BL (texture u along TL->TR).
    void drawArt(ArtId id, const std::array<Vec2, 4>& quad, Color tint, Blend blend = Blend::Alpha);
    void drawArtRect(ArtId id, const PixelRect& r, Color tint, Blend blend = Blend::Alpha);
    void fillRect(const PixelRect& r, Color c);
    // Many rectangles of one colour, whole pixels (the arena's grid lines).
    void fillRects(const PixelRect* r, int count, Color c);
    // Rounded rectangle (radius in pixels, snapped to whole pixels so slices never overlap).
    void roundedRect(const PixelRect& r, float radius, Color c);
    // Untextured triangles with per-vertex colours.
    void triangles(const SDL_Vertex* v, int count, const int* indices, int indexCount);
    // Flat quads, corners in order (four a quad), each in its own colour (trails).
    void flatQuads(const Vec2* corners, const Color* colours, int quads);

    // Text in white tinted by c; the box is aligned by (ax, ay) in 0..1 at `at`.
    // Returns the drawn size in pixels. align: 0 left, 1 centre, 2 right.
    Vec2 drawText(std::string_view text, float px, bool bold, bool outline, Color c, Vec2 at, float ax = 0,
                  float ay = 0, int align = 0);
    Vec2 measureText(std::string_view text, float px, bool bold);
    // Pixel sizes text is rasterised at (the drawn size scales to the exact one).
    static int quantiseTextSize(float px);

    void setClip(const PixelRect* r);
    [[nodiscard]] TextCache& text() { return text_; }

    // The texture level used for art of that size (exposed for tests).
    SDL_Texture* artTexture(ArtId id, float longSidePx);
    [[nodiscard]] std::uint64_t drawCalls() const { return drawCalls_; }
    // Art rasterised anew since the start (a cache miss).
    [[nodiscard]] std::uint64_t artRasterisations() const { return artRasterisations_; }

    // The pixel size art of that drawn size is rasterised at: whole pixels, coarser
    // steps past 64 so growing art does not rasterise anew every frame.
    static int artPixels(float drawnPx);

private:
    SDL_Texture* exactTexture(ArtId id, int w, int h);
    void blitText(const TextCache::Entry& e, const soft::Target* direct, const SDL_FRect& dst, Color c);
    const soft::Target* target();
    void applyClip();
    const soft::Texels* texels(ArtId id, int w, int h);
    void reserveArt();
    void indexArt();
    static constexpr int kLevels = 7; // 8 .. 512 pixels on the long side
    static constexpr size_t kExactCapacity = 768;
    struct Exact {
        SDL_Texture* texture;
        std::uint64_t lastUse;
    };
    std::unordered_map<std::uint32_t, Exact> exact_;
    std::uint64_t exactClock_ = 0;
    // The direct path: the window's pixels and the art, white and premultiplied,
    // tinted as it is drawn. The art lives in slots of a few capacities reserved
    // once, and a new size takes a free slot or the least recently used one that
    // holds it: the camera's zoom brings new sizes all through a match, and none of
    // them touches the heap.
    struct ArtSlot {
        std::uint32_t key = 0;
        std::uint64_t lastUse = 0;
        bool live = false;
        soft::Texels texels;
    };
    std::vector<SDL_Vertex> quadVerts_;
    std::vector<int> quadIndices_;
    std::vector<ArtSlot> artSlots_;
    std::vector<std::int16_t> artIndex_; // open addressing over artSlots_, -1 empty
    Image artScratch_;
    soft::Target target_;
    bool targetKnown_ = false, hasTarget_ = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } clip_;
    bool clipped_ = false;
    SDL_Renderer* r_;
    TextCache text_;
    std::array<std::array<SDL_Texture*, kLevels>, static_cast<size_t>(ArtId::Count)> art_{};
    std::uint64_t drawCalls_ = 0;
    std::uint64_t artRasterisations_ = 0;
};

inline Color lighten(Color c, float t) {
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}
inline Color darken(Color c, float t) { return {c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), c.a}; }

} // namespace vl
