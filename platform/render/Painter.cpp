/*
 * Draws art, rectangles, triangles and text by one of two routes, picked at each draw by target().
 * When the software renderer's window surface can be written directly, draws are queued as
 * Deferred records and flush() replays them band by band; otherwise they become SDL calls on
 * cached textures. Queued records point at texels in the art slots and the text cache, so a flush
 * has to come before those texels change. beginFrame() empties the queue, has the window examined
 * afresh, and rasterises a few texts expected later.
 */
#include "platform/render/Painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {
// Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The clamp comes first so that the cast
// stays within a byte.
Uint8 u8(float v) { return static_cast<Uint8>(clamp01(v) * 255.0f + 0.5f); }

// Also bounded by the cache key in texels(), which gives a side 12 bits: a limit above 4095 would
// let two sizes share a key.
constexpr int MAX_ART_SIDE = 2048;

// The art slots: how many of each capacity (in texels, border included). A frame
// shows some fifty sizes of art at once, most of them small; the largest class
// holds art of the largest side.
struct ArtClass {
    size_t texels;
    int slots;
};
// A capacity of 1024 texels takes art up to 30 x 30, since the border makes it 32 x 32. The counts
// add up to 459 slots, which fits the 16-bit entries of the index.
constexpr ArtClass ART_CLASSES[] = {{size_t(1) << 10, 160},
                                    {size_t(1) << 12, 160},
                                    {size_t(1) << 14, 96},
                                    {size_t(1) << 16, 32},
                                    {size_t(1) << 18, 8},
                                    {size_t(1) << 20, 2},
                                    {size_t(MAX_ART_SIDE + 2) * size_t(MAX_ART_SIDE + 2), 1}};
// With 459 slots at most in use, free entries remain, and a probe for a key that is not there ends
// at one of them. The power of two lets a mask wrap the probe.
constexpr size_t ART_INDEX_SIZE = 2048; // a power of two, past twice the slots

// Keeps the top 11 bits of the 32-bit product, 0 to 2047, which the lower key bits reach through
// the multiplication. A different index size needs a different shift.
size_t artHash(std::uint32_t key) { return size_t((key * 0x9E3779B1u) >> 21) & (ART_INDEX_SIZE - 1); }

soft::Op opOf(Blend b) { return b == Blend::Add ? soft::Op::Add : soft::Op::Over; }
} // namespace

// Rounds larger sizes to a coarser grid, so art that grows slowly reuses a cached size for several
// frames. A side of 300 gets step 8 and becomes (300 + 4) / 8 * 8 = 304; a side of 50 stays 50.
// The cap is applied before lround so that a huge size cannot overflow the int.
int Painter::artPixels(float drawnPx) {
    int n = static_cast<int>(std::lround(std::min(drawnPx, float(MAX_ART_SIDE))));
    if (n < 1) return 1;
    if (n <= 64) return n;
    int step = 1;
    while (step * 64 <= n)
        step *= 2; // 2 from 64, 4 from 128: under 2% off, drawn scaled
    return std::min(MAX_ART_SIDE, (n + step / 2) / step * step);
}

// Takes the memory for the whole art cache at its first use. A slot's reserved capacity is what
// texels() later judges it by, and the vector is not resized again, so pointers to a slot's texels
// stay valid while the painter lives.
void Painter::reserveArt() {
    if (!artSlots_.empty()) return;
    size_t n = 0;
    for (const ArtClass& c : ART_CLASSES)
        n += size_t(c.slots);
    artSlots_.resize(n);
    size_t i = 0;
    for (const ArtClass& c : ART_CLASSES)
        for (int k = 0; k < c.slots; ++k)
            artSlots_[i++].texels.px.reserve(c.texels);
    artIndex_.assign(ART_INDEX_SIZE, -1);
    artScratch_.px.reserve(size_t(MAX_ART_SIDE) * size_t(MAX_ART_SIDE) * 4);
}

// Rebuilds the whole table from the live slots. Blanking a single entry would not do: with linear
// probing, a key that had been pushed past that entry could no longer be found.
void Painter::indexArt() {
    std::fill(artIndex_.begin(), artIndex_.end(), std::int16_t(-1));
    for (size_t i = 0; i < artSlots_.size(); ++i) {
        if (!artSlots_[i].live) continue;
        size_t h = artHash(artSlots_[i].key);
        while (artIndex_[h] >= 0)
            h = (h + 1) & (ART_INDEX_SIZE - 1);
        artIndex_[h] = static_cast<std::int16_t>(i);
    }
}

// Returns the art at w x h as premultiplied texels, from the cache or freshly rasterised, or null
// when no slot is large enough. The pointer stays good but a later miss may refill the slot with
// other art, so it should not be kept beyond the queued draw, which the flush below protects.
const soft::Texels* Painter::texels(ArtId id, int w, int h) {
    reserveArt();
    // Id from bit 24 up, width in bits 12 to 23, height in bits 0 to 11: id 1 at 64 x 32 is
    // 0x01040020.
    const std::uint32_t key = (std::uint32_t(id) << 24) | (std::uint32_t(w) << 12) | std::uint32_t(h);
    ++exactClock_;
    for (size_t p = artHash(key); artIndex_[p] >= 0; p = (p + 1) & (ART_INDEX_SIZE - 1)) {
        ArtSlot& slot = artSlots_[size_t(artIndex_[p])];
        if (slot.key == key) {
            slot.lastUse = exactClock_;
            return &slot.texels;
        }
    }
    // A miss: a free slot that holds it, the smallest; else the least recently used
    // that holds it.
    const size_t need = size_t(w + 2) * size_t(h + 2);
    ArtSlot* best = nullptr;
    // A slot that is not live beats a live one. Among free slots the smallest capacity wins, which
    // keeps the few large ones for large art; among live ones age alone decides, whatever their
    // capacity.
    for (ArtSlot& slot : artSlots_) {
        if (slot.texels.px.capacity() < need) continue;
        if (!best) {
            best = &slot;
            continue;
        }
        if (slot.live != best->live) {
            if (!slot.live) best = &slot;
        } else if (!slot.live ? slot.texels.px.capacity() < best->texels.px.capacity()
                              : slot.lastUse < best->lastUse) {
            best = &slot;
        }
    }
    if (!best) return nullptr; // larger than the largest side: never asked for
    flush();                   // a waiting draw may hold the slot's texels
    ++artRasterisations_;
    // A live slot still has an entry in the index under its old key, so taking it over needs a
    // rebuild. A free slot has none, and its new key can simply go into the first empty entry of
    // its probe.
    const bool reindex = best->live;
    rasteriseArt(id, w, h, artScratch_);
    // The texels are stored in the target's channel order, which is why target() drops the live
    // slots when that order changes.
    soft::premultipliedTexels(artScratch_, target_.redLow, best->texels);
    best->key = key;
    best->lastUse = exactClock_;
    best->live = true;
    if (reindex) {
        indexArt();
    } else {
        size_t p = artHash(key);
        while (artIndex_[p] >= 0)
            p = (p + 1) & (ART_INDEX_SIZE - 1);
        artIndex_[p] = static_cast<std::int16_t>(best - artSlots_.data());
    }
    return &best->texels;
}

// The window's pixels, when the software renderer draws into them unscaled; SDL's
// queue is flushed so what it holds lands first.
const soft::Target* Painter::target() {
    // Checks the cached description of the window on each call and works it out again when it no
    // longer fits. Null sends the caller down the SDL route.
    if (!r_) return nullptr;
    if (hasTarget_ && targetKnown_) {
        // A window resized between frames has new pixels: never draw into old ones.
        SDL_Window* window = SDL_RenderGetWindow(r_);
        const SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!s || s->pixels != target_.px || s->w != target_.w || s->h != target_.h) targetKnown_ = false;
    }
    if (!targetKnown_) {
        targetKnown_ = true;
        hasTarget_ = false;
        // The channel order outlives the reset because the art slots were made for it; the
        // comparison further down needs the old value to tell whether they can still be used.
        const std::uint32_t order = target_.redLow ? 1u : 0u;
        target_ = {};
        target_.redLow = order != 0;
        SDL_RendererInfo info;
        SDL_Window* window = SDL_RenderGetWindow(r_);
        float sx = 0, sy = 0;
        int lw = 0, lh = 0, ow = 0, oh = 0;
        SDL_RenderGetScale(r_, &sx, &sy);
        SDL_RenderGetLogicalSize(r_, &lw, &lh);
        // These conditions make one drawing unit equal one window pixel: no render target, no
        // scale and no logical size. With any of them in play, coordinates written straight to the
        // surface would land in the wrong place.
        if (window && SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
            !SDL_GetRenderTarget(r_) && sx == 1.0f && sy == 1.0f && lw == 0 && lh == 0 &&
            SDL_GetRendererOutputSize(r_, &ow, &oh) == 0) {
            SDL_Surface* s = SDL_GetWindowSurface(window);
            SDL_Rect vp{};
            SDL_RenderGetViewport(r_, &vp);
            const SDL_PixelFormat* f = s ? s->format : nullptr;
            const bool rgb =
                f && f->Rmask == 0x00ff0000u && f->Gmask == 0x0000ff00u && f->Bmask == 0x000000ffu;
            const bool bgr =
                f && f->Rmask == 0x000000ffu && f->Gmask == 0x0000ff00u && f->Bmask == 0x00ff0000u;
            // The surface must be writable without a lock, hold 32-bit pixels in one of the two
            // known orders and be fully covered by the viewport. The pitch must divide by 4
            // because the stride is counted in pixels: a pitch of 5120 bytes is a stride of 1280.
            if (s && !SDL_MUSTLOCK(s) && f->BytesPerPixel == 4 && (rgb || bgr) && s->w == ow && s->h == oh &&
                vp.x == 0 && vp.y == 0 && vp.w == ow && vp.h == oh && s->pitch % 4 == 0) {
                if (bgr != target_.redLow && !artSlots_.empty()) {
                    for (ArtSlot& slot : artSlots_) // made for the other channel order
                        slot.live = false;
                    indexArt();
                }
                target_.px = static_cast<std::uint32_t*>(s->pixels);
                target_.stride = s->pitch / 4;
                target_.w = s->w;
                target_.h = s->h;
                target_.redLow = bgr;
                // The reset above wiped the veil and the clip, so both are put back from the
                // painter's own copies; the clip needs the new width and height first.
                target_.veil = veiled_ ? soft::premultiplied(veil_, bgr) : 0;
                hasTarget_ = true;
                applyClip();
            }
        }
    }
    if (!hasTarget_) return nullptr;
    SDL_RenderFlush(r_);
    return &target_;
}

void Painter::clear(Color c) {
    if (!r_) return;
    if (const soft::Target* t = target()) {
        // Opaque whatever alpha came in, and for the full height: run() also ignores the clip for
        // this kind.
        defer(Deferred::Kind::Clear, 0, t->h).colour = soft::premultiplied(c.withAlpha(1), t->redLow);
        return;
    }
    SDL_SetRenderDrawColor(r_, u8(c.r), u8(c.g), u8(c.b), 255);
    SDL_RenderClear(r_);
}

// Clears to a colour and lays opaque rectangles on it as one queued record. Without a direct
// target, with a translucent set or with too many rectangles, it falls back to a clear followed by
// ordinary fills.
void Painter::clearAndFill(Color c, const RectSet* sets, int setCount) {
    if (!r_) return;
    const soft::Target* t = target();
    size_t rects = 0;
    bool opaque = true;
    for (int i = 0; i < setCount; ++i) {
        rects += size_t(std::max(0, sets[i].count));
        // Opaque is judged after rounding to a byte: an alpha of 0.999 becomes 255 and passes,
        // 0.998 becomes 254 and sends the call down the slower way.
        opaque = opaque && u8(sets[i].color.a) == 255;
    }
    // Makes room among the boxes that earlier records still wait with. Flushing empties the list,
    // so a count within MAX_BOXES then fits the reserved space.
    if (t && boxes_.size() + rects > MAX_BOXES) flush();
    if (!t || !opaque || rects > MAX_BOXES) {
        clear(c);
        for (int i = 0; i < setCount; ++i)
            fillRects(sets[i].rects, sets[i].count, sets[i].color);
        return;
    }
    // Each rectangle on the pixels fillRect would give it.
    const size_t first = boxes_.size();
    for (int i = 0; i < setCount; ++i) {
        const std::uint32_t pm = soft::premultiplied(sets[i].color, t->redLow);
        for (int k = 0; k < sets[i].count; ++k) {
            const PixelRect& r = sets[i].rects[k];
            if (r.w <= 0 || r.h <= 0) continue;
            const int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
            const int x1 = std::max(x0 + 1, static_cast<int>(std::lround(r.x + r.w)));
            const int y1 = std::max(y0 + 1, static_cast<int>(std::lround(r.y + r.h)));
            boxes_.push_back({x0, y0, x1, y1, pm});
            ++drawCalls_;
        }
    }
    Deferred& d = defer(Deferred::Kind::Boxes, 0, t->h);
    d.colour = soft::premultiplied(c.withAlpha(1), t->redLow);
    d.n[0] = static_cast<int>(first);
    d.n[1] = static_cast<int>(boxes_.size() - first);
}

// Makes later draws carry the veil in their own colours, instead of a translucent rectangle being
// drawn over them. False means there is no direct target and nothing was folded. Records already
// queued keep the veil they were queued with.
bool Painter::foldVeil(Color veil) {
    if (!target()) return false;
    veiled_ = true;
    veil_ = veil;
    target_.veil = soft::premultiplied(veil, target_.redLow);
    return true;
}

// Needs no flush: defer() copied the veil into the records queued so far, so ending it affects
// just the draws that follow.
void Painter::endVeil() {
    veiled_ = false;
    target_.veil = 0;
}

// Turns the stored clip into edges inside the target. A clip at x = -10 with a width of 30 becomes
// 0 to 20. The far edges are clamped from the near ones, so a clip wholly outside gives an empty
// range and not a reversed one.
void Painter::applyClip() {
    target_.clipX0 = target_.clipY0 = 0;
    target_.clipX1 = target_.w;
    target_.clipY1 = target_.h;
    if (!clipped_) return;
    target_.clipX0 = std::clamp(clip_.x, 0, target_.w);
    target_.clipY0 = std::clamp(clip_.y, 0, target_.h);
    target_.clipX1 = std::clamp(clip_.x + clip_.w, target_.clipX0, target_.w);
    target_.clipY1 = std::clamp(clip_.y + clip_.h, target_.clipY0, target_.h);
}

// Reserves the buffers that drawing refills each frame, so that routine draws need not go to the
// heap. The 64 characters given to a pattern's strings match the limit learnPattern() sets.
Painter::Painter(SDL_Renderer* renderer) : r_(renderer), text_(renderer) {
    for (TextPattern& p : patterns_) {
        p.before.reserve(64);
        p.after.reserve(64);
    }
    for (std::string& w : words_)
        w.reserve(32);
    textScratch_.reserve(256);
    exact_.reserve(EXACT_CAPACITY * 2);
    quadVerts_.reserve(1024);
    if (r_) { // headless, nothing is drawn
        boxes_.reserve(MAX_BOXES);
        deferred_.reserve(MAX_DEFERRED);
    }
    // Queued text draws point into the cache's entries, so the cache is handed flush() as its hook
    // for carrying them out before it changes.
    text_.beforeChange([](void* self) { static_cast<Painter*>(self)->flush(); }, this);
    quadIndices_.reserve(1536);
    for (auto& levels : art_)
        levels.fill(nullptr);
}

// The hook goes first, so the cache cannot call back into a painter that is being torn down. Draws
// still queued are dropped, not carried out.
Painter::~Painter() {
    text_.beforeChange(nullptr, nullptr);
    deferred_.clear();
    for (auto& [k, e] : exact_)
        SDL_DestroyTexture(e.texture);
    exact_.clear();
    for (auto& levels : art_)
        for (SDL_Texture*& t : levels) {
            if (t) SDL_DestroyTexture(t);
            t = nullptr;
        }
}

// Art in sizes that double from 8, for draws SDL scales. It takes the first level at least as long
// as the drawn side, so 100 pixels use the 128 level; beyond the last level the texture is
// enlarged. Textures stay until the painter is destroyed.
SDL_Texture* Painter::artTexture(ArtId id, float longSidePx) {
    if (!r_) return nullptr;
    int level = 0;
    while (level < LEVELS - 1 && (8 << level) < longSidePx)
        ++level;
    // A reference into the table: a texture created below is stored for later calls, while a
    // failure leaves null and the next call tries again.
    SDL_Texture*& slot = art_[static_cast<size_t>(id)][static_cast<size_t>(level)];
    if (slot) return slot;
    ++artRasterisations_;
    const float aspect = artAspect(id);
    int longSide = 8 << level;
    // The short side follows the aspect but keeps at least 4 pixels: aspect 4 at the 8 level would
    // give a height of 2 and gets 4.
    int w = aspect >= 1 ? longSide : std::max(4, int(longSide * aspect));
    int h = aspect >= 1 ? std::max(4, int(longSide / aspect)) : longSide;
    Image img = rasteriseArt(id, w, h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.px.data(), img.w, img.h, 32, img.w * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    slot = SDL_CreateTextureFromSurface(r_, s);
    SDL_FreeSurface(s);
    if (slot) {
        SDL_SetTextureBlendMode(slot, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(slot, SDL_ScaleModeLinear);
    }
    return slot;
}

namespace {
// Art that looks the same turned: drawn upright, which keeps its light from above
// and lets the software renderer blit instead of rasterising triangles.
bool roundArt(ArtId id) {
    switch (id) {
    case ArtId::Disc:
    case ArtId::PlainDisc:
    case ArtId::Glow:
    case ArtId::Ring:
    case ArtId::DotCore:
    case ArtId::Highlight:
    case ArtId::UIRing:
        return true;
    default:
        return false;
    }
}

// The pixel size to rasterise art drawn w x h at: circle art stretches a square (a stretched
// glow stays an ellipse), at most four times its short side.
void artSize(ArtId id, float w, float h, int& iw, int& ih) {
    // A disc drawn 100 x 20 asks for min(100, 4 * 20) = 80 and is rasterised 80 x 80, then
    // squeezed by the draw. Sides that differ by one pixel count as square and are left as they
    // are.
    iw = Painter::artPixels(w);
    ih = Painter::artPixels(h);
    if ((roundArt(id) || id == ArtId::Shadow) && std::abs(iw - ih) > 1)
        iw = ih = Painter::artPixels(std::min(std::max(w, h), 4.0f * std::min(w, h)));
}
} // namespace

// The corners run round the art from its top left, so q[1] - q[0] is its width and q[3] - q[0] its
// height. Draws that need no turning go to drawArtRect(), which can use art at its exact size.
void Painter::drawArt(ArtId id, const std::array<Vec2, 4>& q, Color tint, Blend blend) {
    // An alpha of 0.002 is about half of one step in 255.
    if (!r_ || tint.a <= 0.002f) return;
    const Vec2 ex = q[1] - q[0], ey = q[3] - q[0];
    const float e1 = ex.length(), e2 = ey.length();
    // Both edges must point the positive way, so mirrored art does not count as upright and keeps
    // its flip.
    const bool upright = std::fabs(ex.y) < 1e-3f && std::fabs(ey.x) < 1e-3f && ex.x > 0 && ey.y > 0;
    // Round art looks the same turned only while it is drawn as wide as high: a
    // stretched glow keeps its direction.
    const bool square = std::fabs(e1 - e2) <= 0.02f * std::max(e1, e2);
    if ((roundArt(id) && square) || upright) {
        const Vec2 c = (q[0] + q[2]) * 0.5f;
        drawArtRect(id, {c.x - e1 * 0.5f, c.y - e2 * 0.5f, e1, e2}, tint, blend);
        return;
    }
    if (const soft::Target* t = target()) {
        int w, h;
        artSize(id, e1, e2, w, h);
        // The direct route spans the parallelogram from q[0] and the two edges; q[2] is taken to
        // be their sum and is not read here.
        if (const soft::Texels* tx = texels(id, w, h))
            deferTexels(*tx, q[0], ex, ey, opOf(blend), soft::premultiplied(tint, t->redLow));
        ++drawCalls_;
        return;
    }
    const float aspect = artAspect(id);
    // The long side must serve both directions: art of aspect 2 drawn 100 x 80 needs max(100, 80 *
    // 2) = 160, or its height would be enlarged from too few rows.
    float longSide = aspect >= 1 ? std::max(e1, e2 * aspect) : std::max(e2, e1 / aspect);
    SDL_Texture* t = artTexture(id, longSide);
    if (!t) return;
    // The texture is shared by both blends, so the mode is set at each draw. The tint goes into
    // the vertices, because SDL_RenderGeometry ignores the colour and alpha that drawArtRect()
    // sets on a texture.
    SDL_SetTextureBlendMode(t, blend == Blend::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    const SDL_Color c{u8(tint.r), u8(tint.g), u8(tint.b), u8(tint.a)};
    const SDL_Vertex v[4] = {
        {{q[0].x, q[0].y}, c, {0, 0}},
        {{q[1].x, q[1].y}, c, {1, 0}},
        {{q[2].x, q[2].y}, c, {1, 1}},
        {{q[3].x, q[3].y}, c, {0, 1}},
    };
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r_, t, v, 4, idx, 6);
    ++drawCalls_;
}

// Art rasterised at exactly the drawn size: an unscaled blit is the cheapest and
// sharpest draw, on the software renderer above all.
SDL_Texture* Painter::exactTexture(ArtId id, int w, int h) {
    // The same key layout as in texels(), and the same clock, but a separate cache: this one holds
    // SDL textures for the route through the renderer.
    const std::uint32_t key = (std::uint32_t(id) << 24) | (std::uint32_t(w) << 12) | std::uint32_t(h);
    ++exactClock_;
    auto it = exact_.find(key);
    if (it != exact_.end()) {
        it->second.lastUse = exactClock_;
        return it->second.texture;
    }
    // Room is made before the new texture exists, so the map stays within its capacity. The oldest
    // is found by a scan of the whole map, which happens just on a miss with a full cache.
    if (exact_.size() >= EXACT_CAPACITY) {
        auto oldest = exact_.begin();
        for (auto i = exact_.begin(); i != exact_.end(); ++i)
            if (i->second.lastUse < oldest->second.lastUse) oldest = i;
        SDL_DestroyTexture(oldest->second.texture);
        exact_.erase(oldest);
    }
    ++artRasterisations_;
    Image img = rasteriseArt(id, w, h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.px.data(), img.w, img.h, 32, img.w * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    // Null is not fatal to the draw: both callers then use artTexture().
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(r_, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    exact_.emplace(key, Exact{t, exactClock_});
    return t;
}

void Painter::drawArtRect(ArtId id, const PixelRect& r, Color tint, Blend blend) {
    // Written as !(r.w > 0) so that a NaN size is refused too.
    if (!r_ || tint.a <= 0.002f || !(r.w > 0) || !(r.h > 0)) return;
    if (const soft::Target* t = target()) {
        // At its own place to the sub-pixel: art moving slowly glides instead of
        // stepping a whole pixel at a time. Art rasterised at the drawn size is
        // drawn unscaled about the same centre, the cheapest and sharpest.
        int w, h;
        artSize(id, r.w, r.h, w, h);
        if (const soft::Texels* tx = texels(id, w, h)) {
            // A width of 50.4 at x = 10 is drawn with 50-pixel art from 10.2, which keeps the
            // centre and avoids scaling. When artPixels() picked a coarser size, as 102 for 101,
            // the art is scaled to the asked size instead.
            const bool exact = w == std::lround(r.w) && h == std::lround(r.h);
            const Vec2 size = exact ? Vec2{float(w), float(h)} : Vec2{r.w, r.h};
            const Vec2 o{r.x + (r.w - size.x) * 0.5f, r.y + (r.h - size.y) * 0.5f};
            deferTexels(*tx, o, {size.x, 0}, {0, size.y}, opOf(blend), soft::premultiplied(tint, t->redLow));
        }
        ++drawCalls_;
        return;
    }
    const int iw = static_cast<int>(std::lround(r.w)), ih = static_cast<int>(std::lround(r.h));
    if (iw <= 0 || ih <= 0) return;
    SDL_Texture* t = nullptr;
    // On this route art sits on whole pixels: the centre of the asked rectangle is kept as nearly
    // as rounding allows.
    SDL_Rect dst{static_cast<int>(std::lround(r.x + r.w * 0.5f - iw * 0.5f)),
                 static_cast<int>(std::lround(r.y + r.h * 0.5f - ih * 0.5f)), iw, ih};
    int aw, ah;
    artSize(id, r.w, r.h, aw, ah);
    // Exact textures serve sides up to 384. The comparison with artPixels() fails when artSize()
    // chose a square for stretched round art, which must be scaled from that square and not
    // rasterised in the drawn shape.
    if (iw <= 384 && ih <= 384 && aw == artPixels(r.w) && ah == artPixels(r.h)) t = exactTexture(id, iw, ih);
    if (!t) {
        const float aspect = artAspect(id);
        t = artTexture(id, aspect >= 1 ? std::max(r.w, r.h * aspect) : std::max(r.h, r.w / aspect));
    }
    if (!t) return;
    SDL_SetTextureBlendMode(t, blend == Blend::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    // Textures are shared between draws, so the last tint is still on them and has to be replaced.
    SDL_SetTextureColorMod(t, u8(tint.r), u8(tint.g), u8(tint.b));
    SDL_SetTextureAlphaMod(t, u8(tint.a));
    SDL_RenderCopy(r_, t, nullptr, &dst);
    ++drawCalls_;
}

void Painter::fillRect(const PixelRect& r, Color c) {
    if (!r_ || c.a <= 0.002f || r.w <= 0 || r.h <= 0) return;
    if (const soft::Target* t = target()) {
        // Both edges are rounded, not the size, so rectangles that share an edge meet without a
        // gap. A sliver keeps one pixel: x = 10.1 and width 0.2 both round to 10, and x1 is raised
        // to 11.
        const int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
        const int x1 = std::max(x0 + 1, static_cast<int>(std::lround(r.x + r.w)));
        const int y1 = std::max(y0 + 1, static_cast<int>(std::lround(r.y + r.h)));
        deferFill(x0, y0, x1, y1, soft::premultiplied(c, t->redLow));
        ++drawCalls_;
        return;
    }
    // An alpha that rounds to 255 needs no blending, which spares the renderer reading the pixels
    // below.
    SDL_SetRenderDrawBlendMode(r_, c.a >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, u8(c.r), u8(c.g), u8(c.b), u8(c.a));
    SDL_FRect f{r.x, r.y, r.w, r.h};
    SDL_RenderFillRectF(r_, &f);
    ++drawCalls_;
}

void Painter::fillRects(const PixelRect* r, int count, Color c) {
    if (!r_ || c.a <= 0.002f || count <= 0) return;
    // Goes through fillRect() so that the rounding and the test for empty rectangles are the same
    // as for a single one. Here drawCalls_ rises per rectangle, on the route below once for the
    // lot.
    if (target()) {
        for (int i = 0; i < count; ++i)
            fillRect(r[i], c);
        return;
    }
    SDL_SetRenderDrawBlendMode(r_, c.a >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, u8(c.r), u8(c.g), u8(c.b), u8(c.a));
    // SDL copies a batch of rectangles into scratch arrays, on the stack only while
    // each stays under 128 bytes; a renderer that draws them as triangles (OpenGL)
    // needs 32 bytes of corners a rectangle. Batches of three keep the heap out.
    constexpr int BATCH = 3;
    // Three rectangles take 4 * 8 * 3 = 96 bytes of corners and 72 of indices; a fourth would
    // bring the corners to 128, no longer under the limit.
    static_assert(sizeof(float) * 8 * BATCH < 128 && sizeof(int) * 6 * BATCH < 128);
    SDL_FRect batch[BATCH];
    for (int i = 0; i < count; i += BATCH) {
        const int n = std::min(BATCH, count - i);
        for (int k = 0; k < n; ++k)
            batch[k] = {r[i + k].x, r[i + k].y, r[i + k].w, r[i + k].h};
        SDL_RenderFillRectsF(r_, batch, n);
    }
    ++drawCalls_;
}

void Painter::roundedRect(const PixelRect& in, float radius, Color c) {
    if (!r_ || c.a <= 0.002f) return;
    // Snap to whole pixels so the nine slices tile without overlap.
    int x0 = static_cast<int>(std::lround(in.x)), y0 = static_cast<int>(std::lround(in.y));
    // The far edges are rounded, not the width: x = 0.4 with width 10.4 runs from 0 to 11, where
    // rounding the width alone would stop at 10 and miss a neighbour starting at 10.8.
    int x1 = static_cast<int>(std::lround(in.x + in.w)), y1 = static_cast<int>(std::lround(in.y + in.h));
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    // At most half the shorter side in whole pixels: a radius rounded up past it makes
    // the slices overlap by a row or a column, drawn twice (a seam through a
    // translucent pill or round button).
    int rad = std::min(static_cast<int>(std::lround(radius)), std::min(w, h) / 2);
    // For a 15 x 15 button with radius 7.5, lround gives 8 and the cap brings it to 7, which
    // leaves one middle row and column for the fills. Below one pixel there is no corner to draw.
    if (rad < 1) {
        fillRect({float(x0), float(y0), float(w), float(h)}, c);
        return;
    }
    if (const soft::Target* t = target()) {
        const std::uint32_t pm = soft::premultiplied(c, t->redLow);
        // A disc of twice the radius supplies the four corners: each quarter is rad x rad texels
        // and is copied unscaled.
        if (const soft::Texels* tx = texels(ArtId::PlainDisc, 2 * rad, 2 * rad)) {
            deferBlit(*tx, 0, 0, rad, rad, x0, y0, pm);
            deferBlit(*tx, rad, 0, rad, rad, x1 - rad, y0, pm);
            deferBlit(*tx, 0, rad, rad, rad, x0, y1 - rad, pm);
            deferBlit(*tx, rad, rad, rad, rad, x1 - rad, y1 - rad, pm);
        }
        // The part between the top corners, the full-width middle, and the part between the bottom
        // corners. The pieces meet without overlapping, which a translucent colour would show as
        // darker or denser lines.
        deferFill(x0 + rad, y0, x1 - rad, y0 + rad, pm);
        deferFill(x0, y0 + rad, x1, y1 - rad, pm);
        deferFill(x0 + rad, y1 - rad, x1 - rad, y1, pm);
        drawCalls_ += 1;
        return;
    }
    SDL_Texture* t = 2 * rad <= 384 ? exactTexture(ArtId::PlainDisc, 2 * rad, 2 * rad) : nullptr;
    if (!t) t = artTexture(ArtId::PlainDisc, 2.0f * rad);
    if (!t) return;
    // The fallback texture comes in doubling sizes, so the quarters are cut from its real size and
    // scaled to rad x rad by the copy.
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, u8(c.r), u8(c.g), u8(c.b));
    SDL_SetTextureAlphaMod(t, u8(c.a));
    const int hw = tw / 2, hh = th / 2;
    const SDL_Rect src[4] = {
        {0, 0, hw, hh}, {hw, 0, tw - hw, hh}, {0, hh, hw, th - hh}, {hw, hh, tw - hw, th - hh}};
    const SDL_Rect dst[4] = {{x0, y0, rad, rad},
                             {x1 - rad, y0, rad, rad},
                             {x0, y1 - rad, rad, rad},
                             {x1 - rad, y1 - rad, rad, rad}};
    for (int i = 0; i < 4; ++i)
        SDL_RenderCopy(r_, t, &src[i], &dst[i]);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    SDL_SetRenderDrawBlendMode(r_, c.a >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, u8(c.r), u8(c.g), u8(c.b), u8(c.a));
    SDL_Rect rects[3] = {{x0 + rad, y0, w - 2 * rad, rad},
                         {x0, y0 + rad, w, h - 2 * rad},
                         {x0 + rad, y1 - rad, w - 2 * rad, rad}};
    int n = 0;
    SDL_Rect keep[3];
    // At the largest radius a strip can have no width or height; those are left out of the batch.
    for (auto& rr : rects)
        if (rr.w > 0 && rr.h > 0) keep[n++] = rr;
    if (n) SDL_RenderFillRects(r_, keep, n);
    drawCalls_ += 5;
}

// Draws indexed triangles. SDL blends the corner colours across a triangle, while the direct route
// gives it one colour, so a gradient there shows as flat facets unless it is cut finely.
void Painter::triangles(const SDL_Vertex* v, int count, const int* indices, int indexCount) {
    if (!r_ || count < 3) return;
    if (const soft::Target* t = target()) {
        // Flat triangles: each in the mean of its corners' colours.
        for (int i = 0; i + 2 < indexCount; i += 3) {
            const SDL_Vertex& a = v[indices[i]];
            const SDL_Vertex& b = v[indices[i + 1]];
            const SDL_Vertex& c = v[indices[i + 2]];
            // Sums three bytes and scales to 0..1 in one division: 255, 255 and 0 give 510 / 765,
            // about 0.67.
            auto mean = [](Uint8 x, Uint8 y, Uint8 z) {
                return (float(x) + float(y) + float(z)) / (3.0f * 255.0f);
            };
            const Color col{mean(a.color.r, b.color.r, c.color.r), mean(a.color.g, b.color.g, c.color.g),
                            mean(a.color.b, b.color.b, c.color.b), mean(a.color.a, b.color.a, c.color.a)};
            const Vec2 corners[3] = {
                {a.position.x, a.position.y}, {b.position.x, b.position.y}, {c.position.x, c.position.y}};
            deferCorners(Deferred::Kind::Triangle, corners, 3, soft::premultiplied(col, t->redLow));
        }
        ++drawCalls_;
        return;
    }
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(r_, nullptr, v, count, indices, indexCount);
    ++drawCalls_;
}

// Takes four corners and one colour per quad. The direct route queues quads as they are; otherwise
// they are turned into triangles in two buffers that keep their capacity between calls.
void Painter::flatQuads(const Vec2* corners, const Color* colours, int quads) {
    if (!r_ || quads <= 0) return;
    if (const soft::Target* t = target()) {
        for (int i = 0; i < quads; ++i)
            deferCorners(Deferred::Kind::Quad, corners + 4 * i, 4,
                         soft::premultiplied(colours[i], t->redLow));
        ++drawCalls_;
        return;
    }
    quadVerts_.clear();
    quadIndices_.clear();
    for (int i = 0; i < quads; ++i) {
        const Color& c = colours[i];
        const SDL_Color col{u8(c.r), u8(c.g), u8(c.b), u8(c.a)};
        const int b = static_cast<int>(quadVerts_.size());
        for (int k = 0; k < 4; ++k)
            quadVerts_.push_back({{corners[4 * i + k].x, corners[4 * i + k].y}, col, {0, 0}});
        // Two triangles sharing the diagonal from corner 0 to corner 2. The second quad starts at
        // vertex 4 and gets 4, 5, 6 and 4, 6, 7.
        quadIndices_.insert(quadIndices_.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    // triangles() asks for the target again, finds none, draws through SDL and counts the call, so
    // it is not counted here.
    triangles(quadVerts_.data(), static_cast<int>(quadVerts_.size()), quadIndices_.data(),
              static_cast<int>(quadIndices_.size()));
}

// Limits how many sizes of glyphs get cached: whole pixels up to 28, then steps of 2 up to 64,
// then steps of 4. So 33 becomes 34 and 70 becomes 72, and callers scale by px / q to reach the
// size asked for.
int Painter::quantiseTextSize(float px) {
    int p = static_cast<int>(std::lround(px));
    if (p < 6) return 6;
    if (p <= 28) return p;
    if (p <= 64) return (p + 1) / 2 * 2;
    return (p + 2) / 4 * 4;
}

Vec2 Painter::measureText(std::string_view text, float px, bool bold) {
    int q = quantiseTextSize(px);
    Vec2 m = text_.measure(text, q, bold);
    float s = px / float(q);
    return {m.x * s, m.y * s};
}

namespace {
// Compares bytes with the ASCII digits, which do not occur inside a multi-byte UTF-8 character, so
// splitting at figures cannot cut a character in two.
bool isFigure(char c) { return c >= '0' && c <= '9'; }

struct PiecesBox {
    int outline, w, h;
};

// Pieces abut at their advances; an outline pads every piece on both sides, so
// neighbours overlap by it.
PiecesBox boxOf(const TextCache::Entry* const* pieces, int n, bool outline) {
    // Needs at least one piece, and takes the first one's outline for the rest. Two outlined
    // pieces 14 and 20 wide with an outline of 2 add 10 and 16 and get the shared border back
    // once: 30.
    const int o = outline ? pieces[0]->outlinePx : 0;
    int inner = 0, h = 0;
    for (int k = 0; k < n; ++k) {
        inner += pieces[k]->w - 2 * o;
        h = std::max(h, pieces[k]->h);
    }
    return {o, inner + 2 * o, h};
}
} // namespace

// Fills the cache without drawing. It looks texts up in the same pieces, size and style as
// drawText(), since an entry made under other settings would not be found by the later draw.
void Painter::prepareText(std::string_view text, float px, bool bold, bool outline, int align) {
    if (!r_ || text.empty() || px < 1) return;
    if (const soft::Target* t = target()) text_.keepTexels(t->redLow);
    const int q = quantiseTextSize(px);
    const TextCache::Entry* pieces[MAX_PIECES];
    if (textPieces(text, q, bold, outline, pieces) == 0) text_.get(text, q, bold, outline, align);
}

void Painter::blitText(const TextCache::Entry& e, const soft::Target* direct, const SDL_FRect& dst, Color c) {
    // Texels are used when they match the entry's size; otherwise its SDL texture is drawn after a
    // flush. The next target() call flushes SDL in turn, so draws of the two routes keep their
    // order on screen.
    if (direct && e.texels.w == e.w && e.texels.h == e.h) {
        const std::uint32_t pm = soft::premultiplied(c, direct->redLow);
        if (pm >> 24) deferTexels(e.texels, {dst.x, dst.y}, {dst.w, 0}, {0, dst.h}, soft::Op::Over, pm);
    } else {
        flush(); // SDL draws it: what waits lands first
        // White glyphs under a folded veil: their colour drawn towards the veil's.
        if (veiled_)
            c = {c.r + (veil_.r - c.r) * veil_.a, c.g + (veil_.g - c.g) * veil_.a,
                 c.b + (veil_.b - c.b) * veil_.a, c.a};
        SDL_SetTextureColorMod(e.texture, u8(c.r), u8(c.g), u8(c.b));
        SDL_SetTextureAlphaMod(e.texture, u8(c.a));
        SDL_RenderCopyF(r_, e.texture, nullptr, &dst);
    }
    ++drawCalls_;
}

// The size drawText() would return for the same text, taken from the cached entries themselves.
// What is rasterised here is reused by the draw, and a miss teaches the pattern just as a draw
// does.
Vec2 Painter::drawnTextSize(std::string_view text, float px, bool bold, bool outline) {
    if (!r_ || text.empty() || px < 1) return measureText(text, px, bold);
    if (const soft::Target* t = target()) text_.keepTexels(t->redLow);
    const int q = quantiseTextSize(px);
    const float s = px / float(q);
    const TextCache::Entry* pieces[MAX_PIECES];
    const std::uint64_t made = text_.rasterisations();
    const int n = textPieces(text, q, bold, outline, pieces);
    const TextCache::Entry* e = n >= 1 && n <= MAX_PIECES ? nullptr : text_.get(text, q, bold, outline, 0);
    if (text_.rasterisations() != made) learnPattern(text, q, bold, outline, 0);
    if (!e && n < 1) return {0, 0};
    // A whole entry's width already holds its outline, so the box is taken as it is; pieces have
    // to be added up.
    const PiecesBox box = e ? PiecesBox{0, e->w, e->h} : boxOf(pieces, n, outline);
    return {float(box.w) * s, float(box.h) * s};
}

// `at` is the point of the text box given by ax and ay as fractions of its size: 0 and 0 put the
// top left there, 0.5 and 0.5 the centre. Returns the drawn size. Without a renderer it just
// measures.
Vec2 Painter::drawText(std::string_view text, float px, bool bold, bool outline, Color c, Vec2 at, float ax,
                       float ay, int align, float rasterPx) {
    if (text.empty() || px < 1) return {0, 0};
    // rasterPx sets the glyph size apart from the drawn size: px 30 with rasterPx 60 takes the
    // glyphs made for 60 and draws them at scale 0.5. A text whose px changes from frame to frame
    // then keeps using one entry.
    int q = quantiseTextSize(rasterPx > 0 ? rasterPx : px);
    const float s = px / float(q);
    if (!r_) {
        Vec2 m = text_.measure(text, q, bold);
        return {m.x * s, m.y * s};
    }
    // Straight into the window's pixels when it can be: SDL's software renderer
    // scales a tinted texture through scratch surfaces made and freed on every
    // draw, and maps a texture anew each time its tint switches on or off.
    const soft::Target* direct = target();
    if (direct) text_.keepTexels(direct->redLow);
    const bool whole = s == 1.0f || std::fabs(s - 1.0f) < 1e-3f;

    const TextCache::Entry* pieces[MAX_PIECES];
    // A rise of this count after the lookups means something was not cached. Patterns are learned
    // just then, so text that is already cached skips that search.
    const std::uint64_t made = text_.rasterisations();
    const int n = textPieces(text, q, bold, outline, pieces);
    if (n >= 1 && n <= MAX_PIECES) {
        const PiecesBox box = boxOf(pieces, n, outline);
        const int o = box.outline;
        if (text_.rasterisations() != made) learnPattern(text, q, bold, outline, align);
        const float w = float(box.w) * s, h = float(box.h) * s;
        float x = at.x - ax * w, y = at.y - ay * h;
        if (whole) {
            x = std::round(x);
            y = std::round(y);
        }
        // Counted in unscaled pixels and scaled per piece, so rounding does not build up along the
        // line. With pieces 14 and 20 wide and an outline of 2, the second starts at 10 and
        // overlaps the first by 4, both borders.
        int offset = 0;
        for (int k = 0; k < n; ++k) {
            const TextCache::Entry& e = *pieces[k];
            blitText(e, direct, {x + float(offset) * s, y, float(e.w) * s, float(e.h) * s}, c);
            offset += e.w - 2 * o;
        }
        return {w, h};
    }

    const TextCache::Entry* e = text_.get(text, q, bold, outline, align);
    if (text_.rasterisations() != made) learnPattern(text, q, bold, outline, align);
    if (!e) return {0, 0};
    float w = e->w * s, h = e->h * s;
    SDL_FRect dst{at.x - ax * w, at.y - ay * h, w, h};
    if (whole) { // whole pixels keep glyphs crisp
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
    }
    blitText(*e, direct, dst, c);
    return {w, h};
}

// A line with figures in it is drawn a piece at a time: every figure on its own and
// the runs between them, each cached, so a score or a clock counting up reuses what
// was rasterised instead of rasterising (and allocating) anew.
int Painter::textPieces(std::string_view text, int q, bool bold, bool outline,
                        const TextCache::Entry** pieces) {
    // Zero means the text is to be drawn whole: a single character, several lines, or no figure in
    // it.
    if (text.size() <= 1 || text.find('\n') != std::string_view::npos ||
        std::none_of(text.begin(), text.end(), isFigure))
        return 0;
    int n = 0;
    // "Score 120" becomes "Score ", "1", "2" and "0". A run without figures stays together, while
    // a figure is a piece by itself, so the next score finds its pieces cached.
    for (size_t i = 0; i < text.size();) {
        size_t j = i + 1;
        if (!isFigure(text[i]))
            while (j < text.size() && !isFigure(text[j]))
                ++j;
        if (n == MAX_PIECES) return 0; // too many: drawn whole
        // Pieces are looked up with align 0 whatever the caller asked for, so one entry serves
        // lines of every alignment.
        pieces[n] = text_.get(text.substr(i, j - i), q, bold, outline, 0);
        if (!pieces[n]) return 0;
        ++n;
        i = j;
    }
    return n;
}

// Remembers the shape of a text that had to be rasterised, so that prepareTexts() can make its
// likely variants ahead of time. A shape is either "figures in this style" or the text before and
// after a known word.
void Painter::learnPattern(std::string_view text, int q, bool bold, bool outline, int align) {
    auto add = [&](std::string_view before, std::string_view after, bool figures) {
        for (int i = 0; i < patternCount_; ++i) {
            const TextPattern& p = patterns_[size_t(i)];
            if (p.figures == figures && p.q == q && p.bold == bold && p.outline == outline &&
                (figures || (p.align == align && p.before == before && p.after == after)))
                return;
        }
        // A full table or a long surrounding means the shape is not learned; its texts are then
        // rasterised when first drawn. Within 64 characters the assigns below fit the space
        // reserved in the constructor.
        if (patternCount_ == MAX_PATTERNS || before.size() > 64 || after.size() > 64) return;
        TextPattern& p = patterns_[size_t(patternCount_++)];
        p.before.assign(before);
        p.after.assign(after);
        p.q = q;
        // Figures are drawn as pieces with align 0, so preparing them under another alignment
        // would make entries that no draw looks up.
        p.align = figures ? 0 : align;
        p.bold = bold;
        p.outline = outline;
        p.figures = figures;
        p.next = 0;
    };
    // Figures and a word's surroundings only matter to one line.
    if (text.find('\n') != std::string_view::npos) return;
    if (std::any_of(text.begin(), text.end(), isFigure)) add({}, {}, true);
    // The longest word in it: a name that holds a shorter one is that name.
    size_t at = std::string_view::npos, length = 0;
    // With the words "gold" and "golden", the text "a golden cup" matches the longer and gives "a
    // " and " cup". Matching "gold" would learn the surrounding "en cup", which fits no other
    // word.
    for (int i = 0; i < wordCount_; ++i) {
        const std::string& w = words_[size_t(i)];
        if (w.size() <= length) continue;
        const size_t found = text.find(w);
        if (found == std::string_view::npos) continue;
        at = found;
        length = w.size();
    }
    if (at == std::string_view::npos) return;
    const std::string_view before = text.substr(0, at), after = text.substr(at + length);
    add(before, after, false);
    for (int i = 0; i < pairCount_; ++i)
        for (int k = 0; k < 2; ++k) {
            // When one half of a pair has just been seen, the other half is learned too, in the
            // same size and style, before it was ever drawn.
            const PatternPair& p = pairs_[size_t(i)];
            if (p.before[k] == before && p.after[k] == after) add(p.before[1 - k], p.after[1 - k], false);
        }
}

// Declares that two surroundings belong together. It changes nothing already learned: the pair is
// consulted when learnPattern() next meets one of its halves. A pair already known or one too many
// is ignored.
void Painter::pairTextPatterns(std::string_view before1, std::string_view after1, std::string_view before2,
                               std::string_view after2) {
    for (int i = 0; i < pairCount_; ++i) {
        const PatternPair& p = pairs_[size_t(i)];
        if (p.before[0] == before1 && p.after[0] == after1 && p.before[1] == before2 && p.after[1] == after2)
            return;
    }
    if (pairCount_ == MAX_PAIRS) return;
    PatternPair& p = pairs_[size_t(pairCount_++)];
    p.before[0].assign(before1);
    p.after[0].assign(after1);
    p.before[1].assign(before2);
    p.after[1].assign(after2);
}

void Painter::setTextWords(const std::string* const* words, int count) {
    // Too many words are treated as none, not cut to the first ones.
    if (count > MAX_TEXT_WORDS) count = 0;
    bool same = count == wordCount_;
    for (int i = 0; same && i < count; ++i)
        same = *words[i] == words_[size_t(i)];
    // An unchanged list must stop here, or calling this each frame would restart the preparation
    // each time.
    if (same) return;
    for (int i = 0; i < count; ++i)
        words_[size_t(i)].assign(*words[i]);
    wordCount_ = count;
    // The word patterns start over, since their position counted through the old list. Figures do
    // not depend on the words and keep their progress.
    for (int i = 0; i < patternCount_; ++i)
        if (!patterns_[size_t(i)].figures) patterns_[size_t(i)].next = 0;
}

bool Painter::textsPending() const {
    for (int i = 0; i < patternCount_; ++i) {
        const TextPattern& p = patterns_[size_t(i)];
        if (p.next < (p.figures ? 10 : wordCount_)) return true;
    }
    return false;
}

void Painter::beginFrame() {
    // Before the target is forgotten, because the queued draws were meant for the pixels it
    // describes now.
    flush();
    targetKnown_ = false;
    // A few a frame, so that no frame is slow for them.
    if (r_ && textsPending()) prepareTexts(4, 64);
}

// Works through the patterns within two limits: new rasterisations, and lookups, which cost time
// even when the entry exists. Each pattern's `next` records how far it got, so the following frame
// carries on from there.
void Painter::prepareTexts(int rasterisations, int lookups) {
    if (const soft::Target* t = target()) text_.keepTexels(t->redLow);
    const std::uint64_t start = text_.rasterisations();
    for (int i = 0; i < patternCount_ && lookups > 0; ++i) {
        TextPattern& p = patterns_[size_t(i)];
        const int end = p.figures ? 10 : wordCount_;
        // The limit is tested between texts, not inside one: with 3 of 4 used, a text of three new
        // pieces still goes through and makes 6.
        while (p.next < end && lookups > 0 &&
               text_.rasterisations() - start < std::uint64_t(rasterisations)) {
            if (p.figures) {
                textScratch_.assign(1, char('0' + p.next));
            } else {
                textScratch_.assign(p.before);
                textScratch_.append(words_[size_t(p.next)]);
                textScratch_.append(p.after);
            }
            // Moves on before the lookup, so a text that fails to rasterise is not tried again
            // frame after frame.
            ++p.next;
            --lookups;
            const TextCache::Entry* pieces[MAX_PIECES];
            if (textPieces(textScratch_, p.q, p.bold, p.outline, pieces) == 0)
                text_.get(textScratch_, p.q, p.bold, p.outline, p.align);
        }
    }
}

void Painter::setClip(const PixelRect* r) {
    if (!r_) return;
    if (!r) {
        clipped_ = false;
        SDL_RenderSetClipRect(r_, nullptr);
        if (hasTarget_) applyClip();
        return;
    }
    SDL_Rect c{static_cast<int>(std::floor(r->x)), static_cast<int>(std::floor(r->y)),
               static_cast<int>(std::ceil(r->w)), static_cast<int>(std::ceil(r->h))};
    // An empty clip stays a clip, of no size: on the direct route it hides what follows, where
    // dropping it would show everything.
    if (c.w <= 0 || c.h <= 0) c = {0, 0, 0, 0};
    clipped_ = true;
    // Kept apart from the target, so that target() can apply it again when the window's pixels
    // change. Draws already queued carry the clip they were queued with.
    clip_ = {c.x, c.y, c.w, c.h};
    SDL_RenderSetClipRect(r_, &c);
    if (hasTarget_) applyClip();
}

// ---- Draws into the window's pixels, carried out band by band --------------------

namespace {
// The rows a span of y may touch, widened by a pixel for the samples' reach.
void rowsOf(float ymin, float ymax, int h, int& first, int& end) {
    // The test is negated so that a NaN ends up here as well; casting such values to int would be
    // undefined.
    if (!(ymin >= -1e8f && ymax <= 1e8f)) { // not finite, or far off: every row
        first = 0;
        end = h;
        return;
    }
    // The end is exclusive: a span from 10.2 to 20.5 gives rows 9 up to but not including 23. Rows
    // outside the window do no harm, as flush() just compares them with its bands.
    first = static_cast<int>(std::floor(ymin)) - 1;
    end = static_cast<int>(std::ceil(ymax)) + 2;
}
} // namespace

// Queues a record with the clip and veil in force now, because both may have changed by the time
// it runs. The caller fills in the rest through the reference, which is good until the next
// defer() or flush(). The row range is a promise: a band outside it skips the record, so it may be
// too wide but not too narrow.
Painter::Deferred& Painter::defer(Deferred::Kind kind, int rowFirst, int rowEnd) {
    if (deferred_.size() == MAX_DEFERRED) flush();
    Deferred& d = deferred_.emplace_back();
    d.kind = kind;
    d.clipX0 = target_.clipX0;
    d.clipY0 = target_.clipY0;
    d.clipX1 = target_.clipX1;
    d.clipY1 = target_.clipY1;
    d.veil = target_.veil;
    d.rowFirst = rowFirst;
    d.rowEnd = rowEnd;
    return d;
}

// Queues art or text spread over the parallelogram at o with edges ex and ey. The texels are held
// by pointer, not copied, so they must stay unchanged until the flush.
void Painter::deferTexels(const soft::Texels& img, Vec2 o, Vec2 ex, Vec2 ey, soft::Op op, std::uint32_t mod) {
    if (img.w <= 0 || img.h <= 0) return;
    // The parallelogram and the half texel round it the bilinear taps reach.
    const float padY = 0.5f * (std::fabs(ex.y) / float(img.w) + std::fabs(ey.y) / float(img.h));
    // All four corners, since on turned art the highest and the lowest may be any of them. For
    // padY, 10 rows of texels drawn 40 pixels high make a texel 4 pixels and the padding 2.
    const float ys[4] = {o.y, o.y + ex.y, o.y + ey.y, o.y + ex.y + ey.y};
    int first, end;
    rowsOf(*std::min_element(ys, ys + 4) - padY, *std::max_element(ys, ys + 4) + padY, target_.h, first, end);
    Deferred& d = defer(Deferred::Kind::Texels, first, end);
    d.op = op;
    d.colour = mod;
    d.img = &img;
    d.v[0] = o;
    d.v[1] = ex;
    d.v[2] = ey;
}

void Painter::deferBlit(const soft::Texels& img, int sx, int sy, int sw, int sh, int dx, int dy,
                        std::uint32_t mod) {
    Deferred& d = defer(Deferred::Kind::Blit, dy, dy + std::max(0, sh));
    d.colour = mod;
    d.img = &img;
    // The order in which run() hands them on: source corner, size, then destination.
    const int n[6] = {sx, sy, sw, sh, dx, dy};
    std::copy(n, n + 6, d.n);
}

void Painter::deferFill(int x0, int y0, int x1, int y1, std::uint32_t premul) {
    Deferred& d = defer(Deferred::Kind::Fill, y0, y1);
    d.colour = premul;
    d.n[0] = x0;
    d.n[1] = y0;
    d.n[2] = x1;
    d.n[3] = y1;
}

// Serves triangles and quads alike: n corners are copied, and the row range comes from the highest
// and the lowest of them.
void Painter::deferCorners(Deferred::Kind kind, const Vec2* v, int n, std::uint32_t premul) {
    float ymin = v[0].y, ymax = v[0].y;
    for (int i = 1; i < n; ++i) {
        ymin = std::min(ymin, v[i].y);
        ymax = std::max(ymax, v[i].y);
    }
    int first, end;
    rowsOf(ymin, ymax, target_.h, first, end);
    Deferred& d = defer(kind, first, end);
    d.colour = premul;
    std::copy(v, v + n, d.v);
}

// Carries out one record on rows y0 to y1, the end exclusive. It works on a copy of the target
// whose clip is the record's own cut to the band, so a draw crossing several bands paints its part
// in each and no row twice.
void Painter::run(const Deferred& d, int y0, int y1) {
    soft::Target t = target_;
    t.clipX0 = d.clipX0;
    t.clipX1 = d.clipX1;
    t.clipY0 = std::max(d.clipY0, y0);
    t.clipY1 = std::min(d.clipY1, y1);
    t.veil = d.veil;
    switch (d.kind) {
    case Deferred::Kind::Clear: // the clip aside
        t.clipX0 = 0;
        t.clipX1 = t.w;
        t.clipY0 = y0;
        t.clipY1 = y1;
        soft::fillRect(t, 0, y0, t.w, y1, d.colour);
        return;
    case Deferred::Kind::Boxes:
        soft::clearWithBoxes(t, y0, y1, d.colour, boxes_.data() + d.n[0], d.n[1]);
        return;
    default:
        break;
    }
    // Comes after the first switch because a clear ignores the clip, and the boxes get the band's
    // rows directly.
    if (t.clipY0 >= t.clipY1) return;
    switch (d.kind) {
    case Deferred::Kind::Fill:
        soft::fillRect(t, d.n[0], d.n[1], d.n[2], d.n[3], d.colour);
        break;
    case Deferred::Kind::Texels:
        soft::drawTexels(t, *d.img, d.v[0], d.v[1], d.v[2], d.op, d.colour);
        break;
    case Deferred::Kind::Blit:
        soft::blitTexels(t, *d.img, d.n[0], d.n[1], d.n[2], d.n[3], d.n[4], d.n[5], soft::Op::Over, d.colour);
        break;
    case Deferred::Kind::Triangle:
        soft::fillTriangle(t, d.v[0], d.v[1], d.v[2], d.colour);
        break;
    case Deferred::Kind::Quad:
        soft::fillQuad(t, d.v, d.colour);
        break;
    default:
        break;
    }
}

// Replays the queue band by band: within a band the records run in the order they were queued, so
// overlapping draws come out as if drawn one after another. Without a usable target the queue is
// discarded undrawn.
void Painter::flush() {
    if (deferred_.empty()) return;
    if (hasTarget_ && target_.ok()) {
        // Bands a fraction of a core's own cache: room left for the texels drawn.
        constexpr size_t BAND_BYTES = size_t(160) << 10;
        // A stride of 1280 is 5120 bytes a row and gives 163840 / 5120 = 32 rows. Very wide
        // windows keep at least 8, since each band walks the whole queue again. A positive
        // bandRows_ overrides the calculation.
        const int rows =
            bandRows_ > 0 ? bandRows_ : std::max(8, int(BAND_BYTES / (size_t(target_.stride) * 4)));
        for (int y0 = 0; y0 < target_.h; y0 += rows) {
            const int y1 = std::min(target_.h, y0 + rows);
            for (const Deferred& d : deferred_)
                if (d.rowFirst < y1 && d.rowEnd > y0) run(d, y0, y1);
        }
    }
    // The boxes go with the records that index them. Both lists keep their capacity for the next
    // frame.
    deferred_.clear();
    boxes_.clear();
}

} // namespace vl
