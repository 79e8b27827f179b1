/*
 * Turns images into PNG bytes and back and resizes them, with SDL surfaces as the go-between.
 * Saving goes through encodePng and hands the bytes to files::replaceFile. Scaling may first
 * shrink the image with halve, then draws it through the renderer into a target texture and reads
 * it back, or falls to cpuScale when there is no renderer or a texture cannot be made. The
 * functions keep no state between calls; scaleImage borrows the renderer's target and clip and
 * puts them back.
 */
#include "platform/render/Capture.h"

#include "platform/engine/PrivateFiles.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

// The surface borrows the image's pixels instead of copying them, so the image must outlive it,
// and freeing the surface leaves the pixels alone. Rows have no padding: 5 RGB pixels make a pitch
// of 15 bytes.
SDL_Surface* surfaceOf(const Image& img) {
    return SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(img.px.data()), img.w, img.h, img.channels * 8, img.w * img.channels,
        img.channels == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
}

// Each result pixel is the rounded mean of a 2 x 2 block. An odd last column or row is left out (5
// wide gives 2, read from columns 0 to 3), and a side of one pixel stays one.
Image halve(const Image& s) {
    Image d(std::max(1, s.w / 2), std::max(1, s.h / 2), s.channels);
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            // The clamps matter for a side of one pixel, where both samples fall on index 0.
            int x0 = std::min(2 * x, s.w - 1), x1 = std::min(2 * x + 1, s.w - 1);
            int y0 = std::min(2 * y, s.h - 1), y1 = std::min(2 * y + 1, s.h - 1);
            const std::uint8_t* p[4] = {s.at(x0, y0), s.at(x1, y0), s.at(x0, y1), s.at(x1, y1)};
            std::uint8_t* q = d.at(x, y);
            if (s.channels == 4) {
                // Alpha-weighted so transparent pixels do not darken the edges.
                int a = p[0][3] + p[1][3] + p[2][3] + p[3][3];
                for (int c = 0; c < 3; ++c) {
                    // With one opaque pixel of 200 and three clear ones, a is 255 and sum 51000,
                    // so the colour stays 200 while alpha becomes 64. The largest sum, 4 * 255 *
                    // 255, fits an int.
                    int sum = 0;
                    for (auto* pp : p)
                        sum += pp[c] * pp[3];
                    q[c] = a > 0 ? static_cast<std::uint8_t>((sum + a / 2) / a) : 0;
                }
                q[3] = static_cast<std::uint8_t>((a + 2) / 4);
            } else {
                for (int c = 0; c < s.channels; ++c)
                    q[c] = static_cast<std::uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
            }
        }
    return d;
}

// The source must have at least one pixel, or the clamps below get an upper bound under their
// lower one; scaleImage turns empty images away first.
Image cpuScale(const Image& s, int w, int h, bool bilinear) {
    Image d(w, h, s.channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel centres are mapped, not corners: from 4 wide to 2, x = 0 lands on 0.5, midway
            // between source pixels 0 and 1.
            float sx = (x + 0.5f) * s.w / float(w) - 0.5f, sy = (y + 0.5f) * s.h / float(h) - 0.5f;
            std::uint8_t* q = d.at(x, y);
            if (!bilinear) {
                int ix = std::clamp(int(std::floor(sx + 0.5f)), 0, s.w - 1);
                int iy = std::clamp(int(std::floor(sy + 0.5f)), 0, s.h - 1);
                std::copy_n(s.at(ix, iy), s.channels, q);
                continue;
            }
            int x0 = std::clamp(int(std::floor(sx)), 0, s.w - 1),
                y0 = std::clamp(int(std::floor(sy)), 0, s.h - 1);
            int x1 = std::min(x0 + 1, s.w - 1), y1 = std::min(y0 + 1, s.h - 1);
            // Doubling a width puts the first sample at -0.25; the clamp makes its weight 0, so
            // the edge pixel repeats instead of being extrapolated.
            float fx = std::clamp(sx - x0, 0.0f, 1.0f), fy = std::clamp(sy - y0, 0.0f, 1.0f);
            for (int c = 0; c < s.channels; ++c) {
                float v = (s.at(x0, y0)[c] * (1 - fx) + s.at(x1, y0)[c] * fx) * (1 - fy) +
                          (s.at(x0, y1)[c] * (1 - fx) + s.at(x1, y1)[c] * fx) * fy;
                q[c] = static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
            }
        }
    return d;
}

} // namespace

std::vector<std::uint8_t> encodePng(const Image& img) {
    std::vector<std::uint8_t> out;
    if (img.empty()) return out;
    SDL_Surface* s = surfaceOf(img);
    if (!s) return out;
    // Raw pixels plus zlib and PNG overhead bound the encoded size.
    size_t cap = img.px.size() + img.px.size() / 8 + 4096;
    out.resize(cap);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
    // The 0 keeps the stream open after the save, so its position can still be read and it is
    // closed once below.
    if (rw && IMG_SavePNG_RW(s, rw, 0) == 0) {
        // Writing began at 0, so the position is the number of PNG bytes, and the spare room is
        // cut off.
        Sint64 n = SDL_RWtell(rw);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    } else {
        out.clear();
    }
    if (rw) SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return out;
}

bool savePng(const Image& img, const std::string& path) {
    const std::vector<std::uint8_t> bytes = encodePng(img);
    // A failed encode stops here, before the file at the path is touched.
    if (bytes.empty()) return false;
    std::string error;
    return files::replaceFile(path, bytes.data(), bytes.size(), error);
}

Image decodePng(const std::vector<std::uint8_t>& bytes) {
    Image img;
    if (bytes.empty()) return img;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = rw ? IMG_LoadPNG_RW(rw) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) return img;
    // Whatever layout the PNG decoded to, it becomes four bytes a pixel here.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return img;
    img = Image(c->w, c->h, 4);
    // Copied row by row because a surface's pitch may be wider than its pixels.
    for (int y = 0; y < c->h; ++y)
        std::copy_n(static_cast<const std::uint8_t*>(c->pixels) + size_t(y) * c->pitch, size_t(c->w) * 4,
                    img.at(0, y));
    SDL_FreeSurface(c);
    return img;
}

Image scaleImage(SDL_Renderer* renderer, const Image& src, int w, int h, ScaleMode mode) {
    // Nothing to scale still gives a zeroed image of the size asked for, negative sides taken as
    // 0.
    if (src.empty() || w <= 0 || h <= 0) return Image(std::max(w, 0), std::max(h, 0), src.channels);
    const Image* from = &src;
    // Holds the latest halving while from points at it. halve builds a new image before the
    // assignment, so reading from mip and storing into it is sound.
    Image mip;
    if (mode == ScaleMode::Trilinear) {
        // From 1000 x 1000 to 100 x 100 this loop goes to 500 and 250, and the step after it to
        // 125, which leaves the final filter less than a factor of two.
        while (from->w >= 2 * w * 2 || from->h >= 2 * h * 2) {
            mip = halve(*from);
            from = &mip;
        }
        if (from->w >= 2 * w && from->h >= 2 * h) {
            mip = halve(*from);
            from = &mip;
        }
    }
    if (!renderer) return cpuScale(*from, w, h, mode != ScaleMode::Point);

    SDL_Surface* s = surfaceOf(*from);
    SDL_Texture* tex = s ? SDL_CreateTextureFromSurface(renderer, s) : nullptr;
    // The texture has its own copy of the pixels by now.
    if (s) SDL_FreeSurface(s);
    SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!tex || !target) {
        if (tex) SDL_DestroyTexture(tex);
        if (target) SDL_DestroyTexture(target);
        return cpuScale(*from, w, h, mode != ScaleMode::Point);
    }
    SDL_SetTextureScaleMode(tex,
                            mode == ScaleMode::Point
                                ? SDL_ScaleModeNearest
                                : (mode == ScaleMode::Trilinear ? SDL_ScaleModeBest : SDL_ScaleModeLinear));
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE); // copy alpha as it is
    // Noted before the switch and put back after the read, so scaling in the middle of a frame
    // leaves the caller's target and clip as they were.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    SDL_Rect clip;
    SDL_bool clipped = SDL_RenderIsClipEnabled(renderer);
    SDL_RenderGetClipRect(renderer, &clip);
    SDL_SetRenderTarget(renderer, target);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, tex, nullptr, nullptr);
    Image out(w, h, 4);
    // Reads from the current target, so it must come before the previous one is set again.
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.px.data(), w * 4);
    SDL_SetRenderTarget(renderer, previous);
    // Setting an empty rectangle would switch clipping on, so it is put back only if there was
    // one.
    if (clipped) SDL_RenderSetClipRect(renderer, &clip);
    SDL_DestroyTexture(tex);
    SDL_DestroyTexture(target);
    if (src.channels == 4) return out;
    // The read-back has four bytes a pixel; this drops alpha so the result keeps the source's
    // channel count.
    Image rgb(w, h, src.channels);
    for (size_t i = 0, j = 0; i < out.px.size(); i += 4, j += src.channels)
        std::copy_n(&out.px[i], src.channels, &rgb.px[j]);
    return rgb;
}

} // namespace vl
