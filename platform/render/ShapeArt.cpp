/*
 * Draws small RGBA pictures by evaluating a formula at each pixel centre, with no source images.
 * Most shapes come from a signed distance in pixels, negative inside, which a half-pixel ramp
 * turns into alpha; the soft spots take alpha straight from the distance to the centre.
 * rasteriseArt sizes and clears the image, then one switch case fills it, either through the
 * shared outline-and-fill loop or with its own loop. Colour is stored unmultiplied by alpha.
 */
#include "platform/render/ShapeArt.h"

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

struct P {
    float x, y;
};

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float smoothstep(float e0, float e1, float x) {
    float t = clampf((x - e0) / (e1 - e0), 0, 1);
    return t * t * (3 - 2 * t);
}
float mixf(float a, float b, float t) { return a + (b - a) * t; }
// Pixel coverage from a signed distance in pixels: 1 at d = -0.5 or deeper, 0.5 on the edge, 0
// from d = 0.5 outwards. Distances in other units must be converted to pixels first.
float cov(float d) { return clampf(0.5f - d, 0, 1); }

// Signed distance to a polygon (inside negative), exact for simple polygons.
float sdPolygon(const P* v, int n, P p) {
    float dx = p.x - v[0].x, dy = p.y - v[0].y;
    float d = dx * dx + dy * dy;
    float s = 1;
    for (int i = 0, j = n - 1; i < n; j = i, ++i) {
        P e{v[j].x - v[i].x, v[j].y - v[i].y};
        P w{p.x - v[i].x, p.y - v[i].y};
        float t = clampf((w.x * e.x + w.y * e.y) / (e.x * e.x + e.y * e.y), 0, 1);
        P b{w.x - e.x * t, w.y - e.y * t};
        d = std::min(d, b.x * b.x + b.y * b.y);
        // One end is tested with >= and the other with <, so a vertex level with p counts for one
        // of its two edges, not both.
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

// p is relative to the box centre, and half already includes the corner radius. With half.x = 10
// and r = 3, the point (10, 0) gives qx = 3, and 3 - 3 = 0: on the edge.
float sdRoundBox(P p, P half, float r) {
    float qx = std::fabs(p.x) - (half.x - r), qy = std::fabs(p.y) - (half.y - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

void put(Image& img, int x, int y, float r, float g, float b, float a) {
    std::uint8_t* q = img.at(x, y);
    q[0] = static_cast<std::uint8_t>(clampf(r, 0, 1) * 255.0f + 0.5f);
    q[1] = static_cast<std::uint8_t>(clampf(g, 0, 1) * 255.0f + 0.5f);
    q[2] = static_cast<std::uint8_t>(clampf(b, 0, 1) * 255.0f + 0.5f);
    q[3] = static_cast<std::uint8_t>(clampf(a, 0, 1) * 255.0f + 0.5f);
}

// A shape given by a pixel-space distance with an outline of `o` pixels: grey
// outline, shaded fill.
template <typename Sdf, typename Shade>
void outlined(Image& img, float o, float outlineGrey, Sdf sdf, Shade shade) {
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            P p{x + 0.5f, y + 0.5f};
            float d = sdf(p);
            float a = cov(d);
            if (a <= 0) {
                put(img, x, y, 1, 1, 1, 0);
                continue;
            }
            // Coverage of the same shape shrunk by o pixels. With o = 2, d = -1 gives 0 (pure
            // outline), d = -2 gives an even mix and d = -2.5 the full fill.
            float inner = cov(d + o);
            float g = mixf(outlineGrey, shade(p), inner);
            put(img, x, y, g, g, g, a);
        }
    }
}

// Lance outline in pixels: u along the length (0 = tip), v across (-1..1).
float lanceSdf(P p, float W, float H) {
    float u = p.x / W;
    float v = (p.y - H) / H; // H = half height in px
    // A tapered piece from u0 to u1 whose half height runs from hw0 to hw1. Height is measured
    // straight up and down, not square to the slope, so the distance is approximate on tapers.
    auto seg = [&](float u0, float u1, float hw0, float hw1) {
        float t = clampf((u - u0) / (u1 - u0), 0, 1);
        float hw = mixf(hw0, hw1, t);
        float dv = (std::fabs(v) - hw) * H;
        float du = std::max(u0 - u, u - u1) * W;
        return std::max(dv, du);
    };
    float shaft = seg(0.0f, 0.75f, 0.06f, 0.5f);
    // Starts at 0.745, just before the shaft ends at 0.75, and the grip likewise overlaps the
    // cone, so the joins leave no gap.
    float cone = seg(0.745f, 0.862f, 0.5f, 0.98f);
    float grip = seg(0.858f, 0.965f, 0.3f, 0.3f);
    // At the 8:1 shape from artAspect, 0.4 * H is 0.025 * W, so the knob ends at 0.997 * W, just
    // inside the image.
    float kx = 0.972f * W, ky = H, kr = 0.4f * H;
    float knob = std::sqrt((p.x - kx) * (p.x - kx) + (p.y - ky) * (p.y - ky)) - kr;
    return std::min(std::min(shaft, cone), std::min(grip, knob)) + 0.35f;
}

} // namespace

// The tip's ratio must stay the shaft's times the fraction shown, 8 * 0.2 = 1.6; the LanceTip case
// multiplies its width by 5 to match.
float artAspect(ArtId id) {
    switch (id) {
    case ArtId::LanceShaft:
        return 8.0f;
    case ArtId::LanceTip:
        return 1.6f; // the front fifth of the lance
    default:
        return 1.0f;
    }
}

// Sizes below 1 become 1. The buffer starts fully transparent, and an id without a drawing case
// leaves it so. The requested size is used as given, without checking it against artAspect.
void rasteriseArt(ArtId id, int w, int h, Image& img) {
    img.w = std::max(w, 1);
    img.h = std::max(h, 1);
    img.channels = 4;
    img.px.assign(std::size_t(img.w) * std::size_t(img.h) * 4, 0);
    const float W = float(img.w), H = float(img.h);
    const P c{W * 0.5f, H * 0.5f};
    // Radius of the largest centred circle that fits, so a 64 by 32 image gives 16 and round art
    // stays round.
    const float R = std::min(W, H) * 0.5f;
    auto dist = [&](P p) { return std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y)); };

    switch (id) {
    case ArtId::Disc: {
        float o = std::max(1.0f, R * 0.13f);
        // The 0.6 inset puts the edge at R - 0.6, so alpha reaches 0 at R - 0.1 and the soft rim
        // isn't cut off by the image border.
        outlined(
            img, o, 0.55f, [&](P p) { return dist(p) - R + 0.6f; },
            [&](P p) { return 1.0f - 0.16f * ((p.y / H) * (p.y / H)); });
        break;
    }
    case ArtId::PlainDisc:
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                put(img, x, y, 1, 1, 1, cov(dist({x + 0.5f, y + 0.5f}) - R + 0.6f));
        break;
    case ArtId::Box: {
        float o = std::max(1.0f, R * 0.1f);
        outlined(
            img, o, 0.55f,
            [&](P p) {
                return sdRoundBox({p.x - c.x, p.y - c.y}, {c.x - 0.6f, c.y - 0.6f}, R * 0.28f);
            },
            [&](P p) { return 1.0f - 0.12f * (p.y / H); });
        break;
    }
    case ArtId::LanceShaft: {
        float Hh = H * 0.5f;
        float o = std::max(1.0f, Hh * 0.16f);
        outlined(
            img, o, 0.5f, [&](P p) { return lanceSdf(p, W, Hh); },
            [&](P p) {
                float u = p.x / W, v = (p.y - Hh) / Hh;
                float s = 1.0f - 0.22f * (v + 1) * 0.5f; // lit from above
                if (u < 0.75f && u > 0.15f) {
                    // Fourteen stripe periods along the full length, slanted by the v term. On the
                    // axis, u = 0.22 gives 3.08, a dark half, and u = 0.25 gives 3.5, a light one.
                    float f = u * 14.0f + v * 0.35f;
                    if (f - std::floor(f) < 0.5f) s *= 0.8f; // spiral stripes
                }
                if (u > 0.858f) s *= 0.72f; // leather grip
                return s;
            });
        break;
    }
    case ArtId::LanceTip: {
        // The same outline as the shaft's first fifth: x spans u = 0 .. 0.2.
        float Hh = H * 0.5f;
        const float fullW = W * 5.0f;
        float o = std::max(1.0f, Hh * 0.12f);
        // The second distance equals p.x - W, a cut at the right border. It makes the outline run
        // down that side as well, closing the tip.
        outlined(
            img, o, 0.72f,
            [&](P p) { return std::max(lanceSdf(p, fullW, Hh), (p.x / fullW - 0.2f) * fullW); },
            [&](P p) { return 1.0f - 0.15f * ((p.y - Hh) / Hh + 1) * 0.5f; });
        break;
    }
    case ArtId::Glow:
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                float r = dist({x + 0.5f, y + 0.5f}) / R;
                float a = std::max(0.0f, 1.0f - r);
                put(img, x, y, 1, 1, 1, a * a * a);
            }
        break;
    case ArtId::Ring:
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                // The band runs from 0.74 R to 0.94 R; dividing by 1.5 below widens the edge ramp
                // to 1.5 pixels.
                float d = std::fabs(dist({x + 0.5f, y + 0.5f}) - R * 0.84f) - R * 0.1f;
                put(img, x, y, 1, 1, 1, clampf(0.5f - d / 1.5f, 0, 1));
            }
        break;
    case ArtId::DotCore:
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                float r = dist({x + 0.5f, y + 0.5f});
                float s = 1.0f - 0.18f * (r / R);
                put(img, x, y, s, s, s, cov(r - R + 0.6f));
            }
        break;
    case ArtId::Arrow: {
        // Tip, upper barb, notch, lower barb: a concave outline, listed in order around its edge.
        const P v[4] = {{0.06f * W, c.y}, {0.9f * W, 0.1f * H}, {0.64f * W, c.y}, {0.9f * W, 0.9f * H}};
        float o = std::max(1.0f, R * 0.08f);
        outlined(
            img, o, 0.55f, [&](P p) { return sdPolygon(v, 4, p) + 0.5f; }, [&](P) { return 1.0f; });
        break;
    }
    case ArtId::Shadow:
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                float r = dist({x + 0.5f, y + 0.5f}) / R;
                // Solid out to 0.35 R, half alpha at 0.675 R, clear from R on.
                put(img, x, y, 0, 0, 0, 1.0f - smoothstep(0.35f, 1.0f, r));
            }
        break;
    case ArtId::Crown: {
        // Normalised coordinates, y up, -1..1.
        auto N = [&](P p) { return P{(p.x / W) * 2 - 1, 1 - (p.y / H) * 2}; };
        const P poly[7] = {{-0.78f, -0.62f}, {0.78f, -0.62f},  {0.9f, 0.3f}, {0.42f, -0.05f},
                           {0.0f, 0.5f},     {-0.42f, -0.05f}, {-0.9f, 0.3f}};
        const P balls[3] = {{-0.9f, 0.38f}, {0.0f, 0.6f}, {0.9f, 0.38f}};
        // Taken from the width alone, so the pixel distances below hold for square images, the
        // ratio artAspect gives the crown. At W = 64 it is 0.03125.
        const float px = 2.0f / W; // one pixel in normalised units
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                P q = N({x + 0.5f, y + 0.5f});
                float d = sdPolygon(poly, 7, q);
                for (const P& b : balls) {
                    float db = std::sqrt((q.x - b.x) * (q.x - b.x) + (q.y - b.y) * (q.y - b.y)) - 0.13f;
                    d = std::min(d, db);
                }
                float a = cov(d / px + 0.5f);
                if (a <= 0) {
                    put(img, x, y, 1, 1, 1, 0);
                    continue;
                }
                // The outline is 0.09 units wide but at least one pixel: 2.88 pixels at W = 64,
                // and the minimum applies below a width of about 22.
                float inner = cov(d / px + std::max(1.0f, 0.09f / px));
                float r = 1.0f, g = 0.82f, b = 0.25f;
                if (q.y < -0.3f) {
                    r = 0.95f;
                    g = 0.68f;
                    b = 0.14f;
                } // band
                if (q.y > 0.1f && q.x < 0.1f && q.x > -0.6f) {
                    g += 0.08f;
                    b += 0.12f;
                } // sheen
                // Blends a round gem into the current colour, with its own soft edge. It changes
                // r, g and b in place, so it must follow the band and sheen.
                auto gem = [&](float gx, float gy, float gr, float cr, float cg, float cb) {
                    float dg = std::sqrt((q.x - gx) * (q.x - gx) + (q.y - gy) * (q.y - gy)) - gr;
                    float t = cov(dg / px);
                    r = mixf(r, cr, t);
                    g = mixf(g, cg, t);
                    b = mixf(b, cb, t);
                };
                gem(0.0f, -0.46f, 0.11f, 0.9f, 0.12f, 0.2f);
                gem(-0.47f, -0.46f, 0.08f, 0.2f, 0.55f, 0.95f);
                gem(0.47f, -0.46f, 0.08f, 0.2f, 0.55f, 0.95f);
                // The dark outline goes on last, so it also covers the bottom of the middle gem,
                // which reaches y = -0.57 while the outline extends up to about -0.53.
                r = mixf(0.45f, r, inner);
                g = mixf(0.27f, g, inner);
                b = mixf(0.04f, b, inner);
                put(img, x, y, r, g, b, a);
            }
        break;
    }
    case ArtId::UIRing: {
        float t = std::max(1.2f, R * 0.07f);
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                float d = std::fabs(dist({x + 0.5f, y + 0.5f}) - (R - t - 0.6f)) - t;
                put(img, x, y, 1, 1, 1, cov(d));
            }
        break;
    }
    case ArtId::Highlight:
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                float r = dist({x + 0.5f, y + 0.5f}) / R;
                put(img, x, y, 1, 1, 1, 1.0f - smoothstep(0.0f, 1.0f, r));
            }
        break;
    case ArtId::Count:
        break;
    }
}

Image rasteriseArt(ArtId id, int w, int h) {
    Image img;
    rasteriseArt(id, w, h, img);
    return img;
}

} // namespace vl
