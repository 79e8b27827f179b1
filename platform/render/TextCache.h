#pragma once

// Rasterised text, cached. A lookup hashes (text, pixel size, bold, outline,
// alignment) once and compares the stored entry, so drawing unchanged text never
// re-rasterises or allocates; past the capacity the least recently used entry goes.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/SoftRaster.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace vl {

class TextCache {
public:
    struct Entry {
        std::string text;
        std::uint64_t hash = 0;
        int px = 0;
        std::uint8_t flags = 0; // bit 0 bold, bit 1 outline, bits 2-3 alignment
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0; // texture size in pixels (outline included)
        int outlinePx = 0;
        std::uint64_t lastUse = 0;
        std::int32_t next = -1; // next entry with the same hash
        bool live = false;
        // The same pixels premultiplied, for drawing straight into a window's pixels
        // (empty unless the cache keeps them, see keepTexels).
        soft::Texels texels;
    };

    // renderer may be null: measuring still works, nothing is rasterised.
    explicit TextCache(SDL_Renderer* renderer, size_t capacity = 384);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The texture for the text (white fill, dark outline), or null (empty text,
    // headless, missing font). align: 0 left, 1 centre, 2 right (for several lines).
    const Entry* get(std::string_view text, int px, bool bold, bool outline, int align = 0);
    // Width and height in pixels of the text at that size (no outline).
    Vec2 measure(std::string_view text, int px, bool bold);

    // Text rasterised from now on also keeps its premultiplied pixels in that channel
    // order; a change of order forgets every entry.
    void keepTexels(bool redLow);

    [[nodiscard]] size_t size() const { return live_; }
    [[nodiscard]] size_t capacity() const { return capacity_; }
    [[nodiscard]] std::uint64_t rasterisations() const { return rasterisations_; }
    // Entries that made room for others since the start.
    [[nodiscard]] std::uint64_t evictions() const { return evictions_; }
    void clear();
    // Called before the cache changes what it holds (a miss or a clear), while every
    // entry handed out so far is still as it was: a painter that keeps draws of their
    // texels for later carries them out there.
    void beforeChange(void (*fn)(void*), void* context) {
        beforeChange_ = fn;
        changeContext_ = context;
    }

    static int outlineFor(int px) { return px < 14 ? 1 : (px + 6) / 12; }
    static std::uint64_t hashKey(std::string_view text, int px, std::uint8_t flags);

private:
    TTF_Font* font(int px, bool bold, int outline);
    std::int32_t allocateSlot();
    void evictOne();
    void unlink(std::int32_t index);

    struct FontEntry {
        int px;
        bool bold;
        int outline;
        TTF_Font* font;
    };
    SDL_Renderer* renderer_;
    size_t capacity_;
    std::vector<Entry> entries_;
    std::vector<std::int32_t> free_;
    std::unordered_map<std::uint64_t, std::int32_t> index_;
    std::vector<FontEntry> fonts_;
    std::string scratch_;
    std::uint64_t clock_ = 0;
    std::uint64_t rasterisations_ = 0;
    std::uint64_t evictions_ = 0;
    size_t live_ = 0;
    bool ttfReady_ = false;
    bool keepTexels_ = false, redLow_ = false;
    void (*beforeChange_)(void*) = nullptr;
    void* changeContext_ = nullptr;
};

// Paths of the bundled-with-the-system fonts (DejaVu Sans and Sans Bold).
const char* fontPath(bool bold);

} // namespace vl
