#include "platform/render/Painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {
Uint8 u8(float v) { return static_cast<Uint8>(clamp01(v) * 255.0f + 0.5f); }
} // namespace

Painter::Painter(SDL_Renderer* renderer) : r_(renderer), text_(renderer) {
    exact_.reserve(kExactCapacity * 2);
    for (auto& levels : art_) levels.fill(nullptr);
}

Painter::~Painter() {
    for (auto& [k, e] : exact_) SDL_DestroyTexture(e.texture);
    exact_.clear();
    for (auto& levels : art_)
        for (SDL_Texture*& t : levels) {
            if (t) SDL_DestroyTexture(t);
            t = nullptr;
        }
}

SDL_Texture* Painter::artTexture(ArtId id, float longSidePx) {
    if (!r_) return nullptr;
    int level = 0;
    while (level < kLevels - 1 && (8 << level) < longSidePx) ++level;
    SDL_Texture*& slot = art_[static_cast<size_t>(id)][static_cast<size_t>(level)];
    if (slot) return slot;
    const float aspect = artAspect(id);
    int longSide = 8 << level;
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
    case ArtId::UIRing: return true;
    default: return false;
    }
}
} // namespace

void Painter::drawArt(ArtId id, const std::array<Vec2, 4>& q, Color tint, Blend blend) {
    if (!r_ || tint.a <= 0.002f) return;
    const Vec2 ex = q[1] - q[0], ey = q[3] - q[0];
    const float e1 = ex.length(), e2 = ey.length();
    const bool upright = std::fabs(ex.y) < 1e-3f && std::fabs(ey.x) < 1e-3f && ex.x > 0 && ey.y > 0;
    if (roundArt(id) || upright) {
        const Vec2 c = (q[0] + q[2]) * 0.5f;
        drawArtRect(id, {c.x - e1 * 0.5f, c.y - e2 * 0.5f, e1, e2}, tint, blend);
        return;
    }
    const float aspect = artAspect(id);
    float longSide = aspect >= 1 ? std::max(e1, e2 * aspect) : std::max(e2, e1 / aspect);
    SDL_Texture* t = artTexture(id, longSide);
    if (!t) return;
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
    const std::uint32_t key = (std::uint32_t(id) << 24) | (std::uint32_t(w) << 12) | std::uint32_t(h);
    ++exactClock_;
    auto it = exact_.find(key);
    if (it != exact_.end()) {
        it->second.lastUse = exactClock_;
        return it->second.texture;
    }
    if (exact_.size() >= kExactCapacity) {
        auto oldest = exact_.begin();
        for (auto i = exact_.begin(); i != exact_.end(); ++i)
            if (i->second.lastUse < oldest->second.lastUse) oldest = i;
        SDL_DestroyTexture(oldest->second.texture);
        exact_.erase(oldest);
    }
    Image img = rasteriseArt(id, w, h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.px.data(), img.w, img.h, 32, img.w * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_Texture* t = SDL_CreateTextureFromSurface(r_, s);
    SDL_FreeSurface(s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    exact_.emplace(key, Exact{t, exactClock_});
    return t;
}

void Painter::drawArtRect(ArtId id, const PixelRect& r, Color tint, Blend blend) {
    if (!r_ || tint.a <= 0.002f) return;
    const int iw = static_cast<int>(std::lround(r.w)), ih = static_cast<int>(std::lround(r.h));
    if (iw <= 0 || ih <= 0) return;
    SDL_Texture* t = nullptr;
    SDL_Rect dst{static_cast<int>(std::lround(r.x + r.w * 0.5f - iw * 0.5f)),
                 static_cast<int>(std::lround(r.y + r.h * 0.5f - ih * 0.5f)), iw, ih};
    if (iw <= 384 && ih <= 384) t = exactTexture(id, iw, ih);
    if (!t) {
        const float aspect = artAspect(id);
        t = artTexture(id, aspect >= 1 ? std::max(r.w, r.h * aspect) : std::max(r.h, r.w / aspect));
    }
    if (!t) return;
    SDL_SetTextureBlendMode(t, blend == Blend::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, u8(tint.r), u8(tint.g), u8(tint.b));
    SDL_SetTextureAlphaMod(t, u8(tint.a));
    SDL_RenderCopy(r_, t, nullptr, &dst);
    ++drawCalls_;
}

void Painter::fillRect(const PixelRect& r, Color c) {
    if (!r_ || c.a <= 0.002f || r.w <= 0 || r.h <= 0) return;
    SDL_SetRenderDrawBlendMode(r_, c.a >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, u8(c.r), u8(c.g), u8(c.b), u8(c.a));
    SDL_FRect f{r.x, r.y, r.w, r.h};
    SDL_RenderFillRectF(r_, &f);
    ++drawCalls_;
}

void Painter::roundedRect(const PixelRect& in, float radius, Color c) {
    if (!r_ || c.a <= 0.002f) return;
    // Snap to whole pixels so the nine slices tile without overlap.
    int x0 = static_cast<int>(std::lround(in.x)), y0 = static_cast<int>(std::lround(in.y));
    int x1 = static_cast<int>(std::lround(in.x + in.w)), y1 = static_cast<int>(std::lround(in.y + in.h));
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    int rad = static_cast<int>(std::lround(std::min(radius, std::min(w, h) * 0.5f)));
    if (rad < 1) {
        fillRect({float(x0), float(y0), float(w), float(h)}, c);
        return;
    }
    SDL_Texture* t = 2 * rad <= 384 ? exactTexture(ArtId::PlainDisc, 2 * rad, 2 * rad) : nullptr;
    if (!t) t = artTexture(ArtId::PlainDisc, 2.0f * rad);
    if (!t) return;
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, u8(c.r), u8(c.g), u8(c.b));
    SDL_SetTextureAlphaMod(t, u8(c.a));
    const int hw = tw / 2, hh = th / 2;
    const SDL_Rect src[4] = {{0, 0, hw, hh}, {hw, 0, tw - hw, hh}, {0, hh, hw, th - hh}, {hw, hh, tw - hw, th - hh}};
    const SDL_Rect dst[4] = {{x0, y0, rad, rad}, {x1 - rad, y0, rad, rad}, {x0, y1 - rad, rad, rad},
                             {x1 - rad, y1 - rad, rad, rad}};
    for (int i = 0; i < 4; ++i) SDL_RenderCopy(r_, t, &src[i], &dst[i]);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    SDL_SetRenderDrawBlendMode(r_, c.a >= 0.999f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, u8(c.r), u8(c.g), u8(c.b), u8(c.a));
    SDL_Rect rects[3] = {{x0 + rad, y0, w - 2 * rad, rad}, {x0, y0 + rad, w, h - 2 * rad},
                         {x0 + rad, y1 - rad, w - 2 * rad, rad}};
    int n = 0;
    SDL_Rect keep[3];
    for (auto& rr : rects)
        if (rr.w > 0 && rr.h > 0) keep[n++] = rr;
    if (n) SDL_RenderFillRects(r_, keep, n);
    drawCalls_ += 5;
}

void Painter::triangles(const SDL_Vertex* v, int count, const int* indices, int indexCount) {
    if (!r_ || count < 3) return;
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(r_, nullptr, v, count, indices, indexCount);
    ++drawCalls_;
}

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

Vec2 Painter::drawText(std::string_view text, float px, bool bold, bool outline, Color c, Vec2 at, float ax,
                       float ay, int align) {
    if (text.empty() || px < 1) return {0, 0};
    int q = quantiseTextSize(px);
    const float s = px / float(q);
    if (!r_) {
        Vec2 m = text_.measure(text, q, bold);
        return {m.x * s, m.y * s};
    }
    const TextCache::Entry* e = text_.get(text, q, bold, outline, align);
    if (!e) return {0, 0};
    float w = e->w * s, h = e->h * s;
    SDL_FRect dst{at.x - ax * w, at.y - ay * h, w, h};
    if (std::fabs(s - 1.0f) < 1e-3f) { // whole pixels keep glyphs crisp
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
    }
    SDL_SetTextureColorMod(e->texture, u8(c.r), u8(c.g), u8(c.b));
    SDL_SetTextureAlphaMod(e->texture, u8(c.a));
    SDL_RenderCopyF(r_, e->texture, nullptr, &dst);
    ++drawCalls_;
    return {w, h};
}

void Painter::setClip(const PixelRect* r) {
    if (!r_) return;
    if (!r) {
        SDL_RenderSetClipRect(r_, nullptr);
        return;
    }
    SDL_Rect c{static_cast<int>(std::floor(r->x)), static_cast<int>(std::floor(r->y)),
               static_cast<int>(std::ceil(r->w)), static_cast<int>(std::ceil(r->h))};
    if (c.w <= 0 || c.h <= 0) c = {0, 0, 0, 0};
    SDL_RenderSetClipRect(r_, &c);
}

} // namespace vl
