#pragma once

// Immediate drawing on an SDL renderer: cached procedural art (tinted), filled and
// rounded rectangles, ribbons and cached text. With a null renderer (headless) every
// call is a no-op, and text measuring still answers.
//
// On a window's software renderer these draws go straight into its pixels
// (SoftRaster.h) and wait for flush(); SDL's queue is flushed before them and they
// before SDL draws, so the order of drawing is kept.

#include <array>
#include <cstdint>
#include <string>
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
    // again (renderer target, scale, viewport, pixel format), and a few of the texts
    // known ahead are rasterised (see setTextWords).
    void beginFrame();
    // The whole window in an opaque colour, the clip aside (a veil folded in).
    void clear(Color c);
    // Draws until endVeil as if `veil` covered the window afterwards, folding the dimming into
    // them. Only into the window's pixels; false otherwise, and the caller draws the veil.
    bool foldVeil(Color veil);
    void endVeil();

    // Art over a quad given by its corners TL, TR, BR, BL (texture u along TL->TR).
    void drawArt(ArtId id, const std::array<Vec2, 4>& quad, Color tint, Blend blend = Blend::Alpha);
    void drawArtRect(ArtId id, const PixelRect& r, Color tint, Blend blend = Blend::Alpha);
    void fillRect(const PixelRect& r, Color c);
    // Many rectangles of one colour, whole pixels (the arena's grid lines).
    void fillRects(const PixelRect* r, int count, Color c);
    // clear(c) and then every set of opaque rectangles as fillRects draws it, in order
    // (the arena's grid): into the window's pixels a row at a time, each row written
    // once while it is in the cache.
    struct RectSet {
        const PixelRect* rects = nullptr;
        int count = 0;
        Color color;
    };
    void clearAndFill(Color c, const RectSet* sets, int setCount);
    // Rounded rectangle (radius in pixels, snapped to whole pixels so slices never overlap).
    void roundedRect(const PixelRect& r, float radius, Color c);
    // Untextured triangles with per-vertex colours.
    void triangles(const SDL_Vertex* v, int count, const int* indices, int indexCount);
    // Flat quads, corners in order (four a quad), each in its own colour (trails).
    void flatQuads(const Vec2* corners, const Color* colours, int quads);

    // Text in white tinted by c; the box is aligned by (ax, ay) in 0..1 at `at`.
    // Returns the drawn size in pixels. align: 0 left, 1 centre, 2 right. rasterPx, when
    // given, is the size the glyphs are rasterised at, scaled to px as drawn.
    Vec2 drawText(std::string_view text, float px, bool bold, bool outline, Color c, Vec2 at, float ax = 0,
                  float ay = 0, int align = 0, float rasterPx = 0);
    // The size drawText draws the text at, taken from the cached pieces it draws it
    // with: once they are rasterised this measures nothing and allocates nothing.
    Vec2 drawnTextSize(std::string_view text, float px, bool bold, bool outline);
    Vec2 measureText(std::string_view text, float px, bool bold);
    // Rasterises a text ahead of the frame it first shows in: one of the few a label
    // may come to show. Nothing headless.
    void prepareText(std::string_view text, float px, bool bold, bool outline, int align = 0);
    // Pixel sizes text is rasterised at (the drawn size scales to the exact one).
    static int quantiseTextSize(float px);

    // Texts holding a fighter's name are prepared ahead, a few a frame, so a name entering the
    // kill feed or scoreboard finds its text cached instead of allocating; at most this many.
    static constexpr int MAX_TEXT_WORDS = 96;
    void setTextWords(const std::string* const* words, int count);
    // Two patterns shown in the same place in the same style (a kill and a death in
    // the feed): the first drawn of either brings the other.
    void pairTextPatterns(std::string_view before1, std::string_view after1, std::string_view before2,
                          std::string_view after2);
    // Texts known ahead still to be rasterised (tests).
    [[nodiscard]] bool textsPending() const;

    void setClip(const PixelRect* r);
    [[nodiscard]] TextCache& text() { return text_; }

    // Carries out the waiting draws band by band, each band of rows kept in the cache; same pixels,
    // same order. Call it before anything else draws or reads the window's pixels.
    void flush();
    // The rows of a band; 0 (the default) for as many as fill a fraction of a core's cache.
    void setBandRows(int rows) { bandRows_ = rows; }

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
    static constexpr int MAX_PIECES = 24;
    // The cached pieces a line with figures is drawn in; 0 when it is drawn whole.
    int textPieces(std::string_view text, int q, bool bold, bool outline, const TextCache::Entry** pieces);
    void learnPattern(std::string_view text, int q, bool bold, bool outline, int align);
    void prepareTexts(int rasterisations, int lookups);
    struct TextPattern {
        std::string before, after; // around the word; a figure pattern has neither
        int q = 0, align = 0;
        bool bold = false, outline = false, figures = false;
        int next = 0; // the next word (or figure) to rasterise it for
    };
    static constexpr int MAX_PATTERNS = 16;
    struct PatternPair {
        std::string before[2], after[2];
    };
    static constexpr int MAX_PAIRS = 4;
    std::array<PatternPair, MAX_PAIRS> pairs_;
    int pairCount_ = 0;
    std::array<TextPattern, MAX_PATTERNS> patterns_;
    int patternCount_ = 0;
    std::array<std::string, MAX_TEXT_WORDS> words_;
    int wordCount_ = 0;
    std::string textScratch_;
    const soft::Target* target();
    void applyClip();
    const soft::Texels* texels(ArtId id, int w, int h);
    void reserveArt();
    void indexArt();
    static constexpr int LEVELS = 7; // 8 .. 512 pixels on the long side
    static constexpr size_t EXACT_CAPACITY = 768;
    struct Exact {
        SDL_Texture* texture;
        std::uint64_t lastUse;
    };
    std::unordered_map<std::uint32_t, Exact> exact_;
    std::uint64_t exactClock_ = 0;
    // Art kept white and premultiplied, tinted as drawn, in slots reserved once; a new size takes a
    // free or the least recently used slot, so the camera's zoom never reaches the heap.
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
    static constexpr size_t MAX_BOXES = 512;
    std::vector<soft::OpaqueBox> boxes_; // of the clears waiting in deferred_
    // A draw into the window's pixels waiting for flush(), with the clip and the veil
    // it was given.
    struct Deferred {
        enum class Kind : std::uint8_t { Fill, Clear, Boxes, Texels, Blit, Triangle, Quad };
        Kind kind = Kind::Fill;
        soft::Op op = soft::Op::Over;
        int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
        std::uint32_t veil = 0;
        std::uint32_t colour = 0;     // the premultiplied fill, or the texels' modulation
        int rowFirst = 0, rowEnd = 0; // rows it may touch
        const soft::Texels* img = nullptr;
        int n[6]{};  // Fill: x0 y0 x1 y1; Boxes: first, count; Blit: sx sy sw sh dx dy
        Vec2 v[4]{}; // Texels: o, ex, ey; Triangle and Quad: the corners
    };
    static constexpr size_t MAX_DEFERRED = 4096;
    int bandRows_ = 0;
    std::vector<Deferred> deferred_;
    Deferred& defer(Deferred::Kind kind, int rowFirst, int rowEnd);
    void deferTexels(const soft::Texels& img, Vec2 o, Vec2 ex, Vec2 ey, soft::Op op, std::uint32_t mod);
    void deferBlit(const soft::Texels& img, int sx, int sy, int sw, int sh, int dx, int dy,
                   std::uint32_t mod);
    void deferFill(int x0, int y0, int x1, int y1, std::uint32_t premul);
    void deferCorners(Deferred::Kind kind, const Vec2* v, int n, std::uint32_t premul);
    void run(const Deferred& d, int y0, int y1);
    bool targetKnown_ = false, hasTarget_ = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } clip_;
    bool clipped_ = false;
    bool veiled_ = false;
    Color veil_;
    SDL_Renderer* r_;
    TextCache text_;
    std::array<std::array<SDL_Texture*, LEVELS>, static_cast<size_t>(ArtId::Count)> art_{};
    std::uint64_t drawCalls_ = 0;
    std::uint64_t artRasterisations_ = 0;
};

inline Color lighten(Color c, float t) {
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}
inline Color darken(Color c, float t) { return {c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), c.a}; }

} // namespace vl
