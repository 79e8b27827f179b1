/*
 * Turns strings into SDL textures through SDL_ttf and keeps them for reuse. A request is hashed
 * and the entries sharing that hash are compared; on a miss the text is rendered, the least
 * recently used entry gives up its slot if the cache is full, and the result is stored. Slot
 * numbers tie the entry array, the free list and the hash index together, so the three must change
 * in step. A pointer to an entry holds only until a later miss or a clear.
 */
#include "platform/render/TextCache.h"

#include <algorithm>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>

#include "platform/engine/Log.h"

namespace vl {

namespace {
bool fileExists(const char* p) {
    SDL_RWops* f = SDL_RWFromFile(p, "rb");
    if (!f) return false;
    SDL_RWclose(f);
    return true;
}
} // namespace

// The disk is searched once, and the outcome, even a failure, stands for the rest of the process.
// Bold falls back to the regular face but not the other way round; null means there is no file to
// open.
const char* fontPath(bool bold) {
    static const char* regular = nullptr;
    static const char* boldPath = nullptr;
    static bool looked = false;
    if (!looked) {
        looked = true;
        static const char* regs[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     "/usr/share/fonts/TTF/DejaVuSans.ttf",
                                     "/usr/share/fonts/dejavu/DejaVuSans.ttf"};
        static const char* bolds[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                      "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
                                      "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"};
        for (const char* p : regs)
            if (!regular && fileExists(p)) regular = p;
        for (const char* p : bolds)
            if (!boldPath && fileExists(p)) boldPath = p;
        if (!boldPath) boldPath = regular;
    }
    return bold ? boldPath : regular;
}

// Xor then multiply for each byte, in the manner of FNV-1a, with size and flags mixed in last.
// Different requests may still share a hash, so get() compares the whole key as well.
std::uint64_t TextCache::hashKey(std::string_view text, int px, std::uint8_t flags) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    h ^= static_cast<std::uint64_t>(px) * 0x9E3779B97F4A7C15ull;
    h *= 1099511628211ull;
    h ^= flags;
    h *= 1099511628211ull;
    return h;
}

TextCache::TextCache(SDL_Renderer* renderer, size_t capacity) : renderer_(renderer), capacity_(capacity) {
    entries_.reserve(capacity_);
    free_.reserve(capacity_);
    index_.reserve(capacity_ * 2);
    fonts_.reserve(64);
    scratch_.reserve(256);
    // A failed start is not fatal: with ttfReady_ false, font() opens nothing, get() returns null
    // and measure() estimates.
    if (TTF_WasInit() || TTF_Init() == 0)
        ttfReady_ = true;
    else
        Log::warning(std::string("no texts drawn: SDL_ttf did not start: ") + TTF_GetError());
}

// The renderer, SDL_ttf and the beforeChange context must still be alive here, because clear()
// calls the hook and destroys textures before the fonts are closed.
TextCache::~TextCache() {
    clear();
    for (auto& f : fonts_)
        TTF_CloseFont(f.font);
    fonts_.clear();
}

// Every pointer handed out by get() dangles afterwards. Open fonts, the use clock and the counters
// carry on.
void TextCache::clear() {
    if (beforeChange_) beforeChange_(changeContext_);
    for (auto& e : entries_) {
        if (e.texture) SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
        e.live = false;
    }
    entries_.clear();
    free_.clear();
    index_.clear();
    live_ = 0;
}

void TextCache::keepTexels(bool redLow) {
    if (keepTexels_ && redLow == redLow_) return;
    // Only a change of order clears. Entries cached before the first call stay, with empty texels.
    if (keepTexels_) clear();
    keepTexels_ = true;
    redLow_ = redLow;
}

TTF_Font* TextCache::font(int px, bool bold, int outline) {
    // Least recently used last out: a hit moves to the back, so the font a caller just
    // took is never the one closed to make room for the next it asks for.
    for (size_t i = 0; i < fonts_.size(); ++i) {
        FontEntry& f = fonts_[i];
        if (f.px == px && f.bold == bold && f.outline == outline) {
            std::rotate(fonts_.begin() + static_cast<std::ptrdiff_t>(i),
                        fonts_.begin() + static_cast<std::ptrdiff_t>(i) + 1, fonts_.end());
            return fonts_.back().font;
        }
    }
    if (!ttfReady_) return nullptr;
    const char* path = fontPath(bold);
    if (!path) return nullptr;
    TTF_Font* f = TTF_OpenFont(path, px);
    if (!f) {
        Log::warning("font '" + std::string(path) + "' not opened: " + TTF_GetError());
        return nullptr;
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    if (outline > 0) TTF_SetFontOutline(f, outline);
    if (fonts_.size() >= 64) { // bound the open fonts
        // Cached entries hold their own pixels, so closing the font they were drawn with leaves
        // them intact.
        TTF_CloseFont(fonts_.front().font);
        fonts_.erase(fonts_.begin());
    }
    fonts_.push_back({px, bold, outline, f});
    return f;
}

Vec2 TextCache::measure(std::string_view text, int px, bool bold) {
    if (text.empty() || px <= 0) return {0, static_cast<float>(px)};
    TTF_Font* f = font(px, bold, 0);
    // Without a font the size is estimated from the byte count: 5 bytes at px 20 give 56 by 23.4.
    if (!f) return {0.56f * px * static_cast<float>(text.size()), static_cast<float>(px) * 1.17f};
    // SDL_ttf needs a terminating zero, which a string_view need not have.
    scratch_.assign(text);
    int w = 0, h = 0;
    TTF_SizeUTF8(f, scratch_.c_str(), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

std::int32_t TextCache::allocateSlot() {
    if (!free_.empty()) {
        std::int32_t i = free_.back();
        free_.pop_back();
        return i;
    }
    entries_.emplace_back();
    return static_cast<std::int32_t>(entries_.size() - 1);
}

// Takes a live slot out of its hash chain, destroys its texture and puts the slot on the free
// list. The chain is mended first, while e.next still names the successor.
void TextCache::unlink(std::int32_t index) {
    Entry& e = entries_[static_cast<size_t>(index)];
    auto it = index_.find(e.hash);
    if (it != index_.end()) {
        if (it->second == index) {
            if (e.next >= 0)
                it->second = e.next;
            else
                index_.erase(it);
        } else {
            // Not the head of the chain, so the predecessor has to be found by walking from the
            // head; the links run one way.
            for (std::int32_t i = it->second; i >= 0; i = entries_[static_cast<size_t>(i)].next) {
                if (entries_[static_cast<size_t>(i)].next == index) {
                    entries_[static_cast<size_t>(i)].next = e.next;
                    break;
                }
            }
        }
    }
    if (e.texture) SDL_DestroyTexture(e.texture);
    e.texture = nullptr;
    e.live = false;
    e.next = -1;
    free_.push_back(index);
    --live_;
}

// A linear scan for the smallest lastUse. The clock advances on each lookup that gets this far, so
// no two live entries tie.
void TextCache::evictOne() {
    std::int32_t oldest = -1;
    std::uint64_t best = ~0ull;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].live && entries_[i].lastUse < best) {
            best = entries_[i].lastUse;
            oldest = static_cast<std::int32_t>(i);
        }
    }
    if (oldest < 0) return;
    unlink(oldest);
    ++evictions_;
}

const TextCache::Entry* TextCache::get(std::string_view text, int px, bool bold, bool outline, int align) {
    if (text.empty() || px <= 0) return nullptr;
    // Alignment places the lines of wrapped text; one line looks the same however
    // aligned, and is cached once.
    if (text.find('\n') == std::string_view::npos) align = 0;
    // Bold, outlined, centred text of several lines gives 1 | 2 | (1 << 2) = 7.
    const std::uint8_t flags =
        static_cast<std::uint8_t>((bold ? 1 : 0) | (outline ? 2 : 0) | ((align & 3) << 2));
    const std::uint64_t h = hashKey(text, px, flags);
    ++clock_;
    auto it = index_.find(h);
    if (it != index_.end()) {
        for (std::int32_t i = it->second; i >= 0; i = entries_[static_cast<size_t>(i)].next) {
            Entry& e = entries_[static_cast<size_t>(i)];
            if (e.px == px && e.flags == flags && e.text == text) {
                e.lastUse = clock_;
                return e.texture ? &e : nullptr;
            }
        }
    }
    if (!renderer_) return nullptr;

    // Miss: rasterise.
    if (beforeChange_) beforeChange_(changeContext_);
    TTF_Font* fill = font(px, bold, 0);
    if (!fill) return nullptr;
    const int o = outline ? outlineFor(px) : 0;
    TTF_Font* edge = o > 0 ? font(px, bold, o) : nullptr;
    scratch_.assign(text);
    const bool multiline = scratch_.find('\n') != std::string::npos;
    const SDL_Color white{255, 255, 255, 255};
    const SDL_Color dark{12, 14, 22, 255};
    auto render = [&](TTF_Font* f, SDL_Color c) -> SDL_Surface* {
        if (multiline) {
            // The font is shared between requests and remembers its last alignment, so it is set
            // before each wrapped render. Wrap width 0 breaks lines only at newlines.
            TTF_SetFontWrappedAlign(f, align == 1
                                           ? TTF_WRAPPED_ALIGN_CENTER
                                           : (align == 2 ? TTF_WRAPPED_ALIGN_RIGHT : TTF_WRAPPED_ALIGN_LEFT));
            return TTF_RenderUTF8_Blended_Wrapped(f, scratch_.c_str(), c, 0);
        }
        return TTF_RenderUTF8_Blended(f, scratch_.c_str(), c);
    };
    SDL_Surface* s = render(fill, white);
    if (!s) return nullptr;
    if (edge) {
        SDL_Surface* back = render(edge, dark);
        if (back) {
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
            // The outline grows the text by o on each side, so the fill goes in at (o, o): at px
            // 20, o is (20 + 6) / 12 = 2.
            SDL_Rect dst{o, o, s->w, s->h};
            SDL_BlitSurface(s, nullptr, back, &dst);
            SDL_FreeSurface(s);
            s = back;
        }
    }
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, s);
    const int tw = s->w, th = s->h;
    if (!tex) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    ++rasterisations_;

    // Evicting before allocating lets the freed slot be taken at once, so entries_ stays within
    // its reserved storage and other entries do not move. Failed renders have returned by now and
    // cost no entry.
    if (live_ >= capacity_) evictOne();
    std::int32_t slot = allocateSlot();
    Entry& e = entries_[static_cast<size_t>(slot)];
    e.text.assign(text);
    e.hash = h;
    e.px = px;
    e.flags = flags;
    e.texture = tex;
    // A reused slot still has the old texels; zero size marks them empty unless they are refilled
    // below.
    e.texels.w = e.texels.h = 0;
    if (keepTexels_) {
        SDL_Surface* argb = s->format->format == SDL_PIXELFORMAT_ARGB8888
                                ? s
                                : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        if (argb && SDL_LockSurface(argb) == 0) {
            soft::texelsFromArgb(static_cast<const std::uint32_t*>(argb->pixels), argb->w, argb->h,
                                 argb->pitch / 4, redLow_, e.texels);
            SDL_UnlockSurface(argb);
        }
        // argb may be s itself, which is freed once, further down.
        if (argb && argb != s) SDL_FreeSurface(argb);
    }
    SDL_FreeSurface(s);
    e.w = tw;
    e.h = th;
    e.outlinePx = o;
    e.lastUse = clock_;
    e.live = true;
    // If the hash is already present, the new entry becomes the head of the chain and the old head
    // its next.
    auto [pos, inserted] = index_.try_emplace(h, slot);
    e.next = inserted ? -1 : pos->second;
    pos->second = slot;
    ++live_;
    return &e;
}

} // namespace vl
