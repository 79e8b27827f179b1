// Drawing straight into pixels: shared edges blend once, images land where their
// corners say (turned, mirrored, between pixels), the clip holds, channels keep
// their order, and art sizes are shared past 64 pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/render/Painter.h"
#include "platform/render/SoftRaster.h"

using namespace vl;
using namespace vl::soft;

namespace {

// Opaque black in the layout used by these tests: alpha in bits 24 to 31, red at 16, green at 8,
// blue at 0. A fresh canvas is filled with it, so a pixel that still equals BLACK counts as not
// drawn on.
constexpr std::uint32_t BLACK = 0xff000000u;

// A small pixel buffer together with the Target that draws into it. The target holds a raw pointer
// into px, so px must keep its buffer: the tests assign it just contents of the same size. Copying
// a Canvas would leave the copy's t pointing at the first one's pixels.
struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Target t;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), BLACK) {
        // The clip starts as the whole canvas, 0, 0 to w, h, with the right and bottom ends
        // exclusive. Tests narrow it afterwards through clipX0 to clipY1.
        t = {px.data(), w, w, h, 0, 0, w, h, false};
    }
    // Rows are packed, so pixel (x, y) sits at y * w + x. There is no range check here: callers
    // keep both coordinates inside the canvas.
    std::uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    // Picks one byte out of the packed pixel: shift 16 is red, 8 green, 0 blue. For 0xff506070 a
    // shift of 16 gives 0x50, which is 80.
    int channel(int x, int y, int shift) const { return int((at(x, y) >> shift) & 0xffu); }
    int red(int x, int y) const { return channel(x, y, 16); }
    int green(int x, int y) const { return channel(x, y, 8); }
};

// A w x h straight-alpha image, every texel opaque in colour f(x, y).
template <typename F> Image imageOf(int w, int h, F f) {
    Image img(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            // The result of f is unpacked by position, so it must break into exactly three values
            // in the order red, green, blue.
            const auto [r, g, b] = f(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    return img;
}

// Declared after imageOf, which can still use it, because the type that f returns is not looked at
// until the template is instantiated. The fields are bytes, so callers cast their sums and keep
// them at 255 or below.
struct Rgb {
    std::uint8_t r, g, b;
};

} // namespace

// Draws shapes that share edges with a half-transparent colour, which makes a second blend
// visible. One blend over black leaves about 0x80 in a channel, a second one lifts it to about
// 0xc0, so a pixel on a shared edge claimed by both shapes gets a third value that is neither
// BLACK nor the single blend.
TEST(SoftFill, TrianglesAndQuadsSharingEdgesBlendEachPixelOnce) {
    const std::uint32_t half = premultiplied(Color{1, 1, 1, 0.5f}, false);
    std::uint32_t once = 0;
    {
        Canvas c(4, 4);
        // The reference value is taken from a real draw instead of being written down. The centre
        // of pixel (0, 0) is (0.5, 0.5), well inside this triangle, so it is blended once whatever
        // the rule for edges.
        fillTriangle(c.t, {0, 0}, {4, 0}, {0, 4}, half);
        once = c.at(0, 0);
        // Had nothing been drawn, once would equal BLACK and the per-pixel check below could no
        // longer tell drawn from untouched.
        ASSERT_NE(once, BLACK);
    }
    struct Case {
        const char* name;
        std::vector<std::array<Vec2, 4>> quads; // a triangle repeats its last corner
        Vec2 min, max;                          // the union's box
    };
    // The square's diagonal runs exactly through pixel centres such as (2.5, 2.5), so there the
    // tie must go to one triangle and not to both. The other two cases use corners off the grid,
    // and their boxes are rounded outwards: the fan's x runs from 3.3 to 21.7 and its box from 3
    // to 22.
    const Case cases[] = {
        {"square split on its diagonal",
         {{{{2, 2}, {20, 2}, {20, 20}, {20, 20}}}, {{{2, 2}, {20, 20}, {2, 20}, {2, 20}}}},
         {2, 2},
         {20, 20}},
        {"fan around an off-grid point",
         {{{{3.3f, 3.3f}, {21.7f, 4.1f}, {13.2f, 11.4f}, {13.2f, 11.4f}}},
          {{{21.7f, 4.1f}, {20.9f, 22.5f}, {13.2f, 11.4f}, {13.2f, 11.4f}}},
          {{{20.9f, 22.5f}, {3.3f, 3.3f}, {13.2f, 11.4f}, {13.2f, 11.4f}}}},
         {3, 3},
         {22, 23}},
        {"a ribbon of slanted quads",
         {{{{2.2f, 4.7f}, {4.9f, 1.1f}, {11.4f, 7.3f}, {8.6f, 11.8f}}},
          {{{8.6f, 11.8f}, {11.4f, 7.3f}, {19.5f, 13.2f}, {16.1f, 18.9f}}},
          {{{16.1f, 18.9f}, {19.5f, 13.2f}, {23.8f, 24.6f}, {20.2f, 25.7f}}}},
         {2, 1},
         {24, 26}},
    };
    for (const Case& k : cases) {
        Canvas c(28, 28);
        for (const auto& q : k.quads) {
            // Comparing floats exactly is right here: the repeated corner is the same literal
            // written twice, with no arithmetic in between.
            if (q[2].x == q[3].x && q[2].y == q[3].y)
                fillTriangle(c.t, q[0], q[1], q[2], half);
            else
                fillQuad(c.t, q.data(), half);
        }
        int covered = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::uint32_t v = c.at(x, y);
                // ASSERT leaves the test at the first bad pixel, so the case name and coordinates
                // in the message point at the shape to look into.
                ASSERT_TRUE(v == BLACK || v == once)
                    << k.name << ": pixel " << x << "," << y << " blended twice";
                covered += v == once;
                if (v == once) {
                    // A pixel is judged by its centre, hence the + 0.5: pixel 19 has its centre at
                    // 19.5 and fits a box ending at 20, pixel 20 does not.
                    EXPECT_GE(x + 0.5f, k.min.x) << k.name;
                    EXPECT_LE(x + 0.5f, k.max.x) << k.name;
                    EXPECT_GE(y + 0.5f, k.min.y) << k.name;
                    EXPECT_LE(y + 0.5f, k.max.y) << k.name;
                }
            }
        // BLACK is accepted by the loop above, so a fill that drew nothing would get through it;
        // this floor stops that. For scale, the square has 18 x 18 = 324 pixels.
        EXPECT_GT(covered, 40) << k.name << ": and no gaps big enough to leave it empty";
    }
}

TEST(SoftFill, TheClipCutsRectanglesAndTriangles) {
    const std::uint32_t white = premultiplied(Color::white(), false);
    Canvas c(20, 20);
    // The clip is half-open: columns and rows 12 to 15 may be painted, 16 may not.
    c.t.clipX0 = 12;
    c.t.clipY0 = 12;
    c.t.clipX1 = 16;
    c.t.clipY1 = 16;
    fillRect(c.t, 10, 10, 20, 20, white);
    // The rectangle has already made the whole clip white, and white is opaque, so the triangle
    // can change the picture just by painting outside the clip. That is what the loop then looks
    // for.
    fillTriangle(c.t, {10, 10}, {20, 10}, {10, 20}, white);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) {
            const bool inside = x >= 12 && x < 16 && y >= 12 && y < 16;
            EXPECT_EQ(c.at(x, y) == white, inside) << x << "," << y;
        }
}

// A translucent rectangle blends every pixel it covers by the rounded rule, whatever its
// width and start (the wide loops of 4 and 8 pixels and their tails), and nothing beside it.
TEST(SoftFill, TranslucentRectanglesBlendEachPixelByTheRuleAtEveryWidthAndStart) {
    // The furthest fill ends at 8 + 40 = 48, which leaves 16 pixels on the right to show a wide
    // loop writing past its end.
    const int W = 64;
    Canvas c(W, 1);
    std::uint32_t seed = 12345;
    // A linear congruential generator; the unsigned product wraps by design. With a fixed seed a
    // failure comes back with the same pixels on the next run.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    // The rounded rule: x * y / 255 to the nearest whole number, for bytes, without a division.
    // For 128 and 127, t is 16256 + 128 = 16384, then (16384 + 64) >> 8 = 64, and 16256 / 255 is
    // 63.75.
    auto mul = [](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t t = x * y + 128;
        return (t + (t >> 8)) >> 8;
    };
    // Starts 0 to 8 cover every offset within a block of eight, and widths 1 to 40 leave every
    // possible remainder after blocks of 4 and of 8. The colours range from nearly clear to nearly
    // opaque.
    for (const Color col :
         {Color{0.03f, 0.04f, 0.07f, 0.55f}, Color{0.9f, 0.5f, 0.1f, 0.94f}, Color{1, 1, 1, 0.01f}})
        for (int x0 = 0; x0 < 9; ++x0)
            for (int w = 1; w <= 40; ++w) {
                for (auto& p : c.px)
                    p = next() | 0xff000000u;
                // Copied before the fill, since the expected value of a pixel depends on what was
                // under it and the fill overwrites that in place.
                const std::vector<std::uint32_t> before = c.px;
                const std::uint32_t s = premultiplied(col, false);
                fillRect(c.t, x0, 0, x0 + w, 1, s);
                // The colour is premultiplied, so it is added as it stands and just the pixel
                // beneath is scaled, by what the alpha leaves over.
                const std::uint32_t ia = 255u - (s >> 24);
                for (int x = 0; x < W; ++x) {
                    std::uint32_t want = before[size_t(x)];
                    if (x >= x0 && x < x0 + w) {
                        want = 0;
                        // Alpha goes through the same sum as the colours and stays 255 over an
                        // opaque pixel. No sum can spill into the next channel: a premultiplied
                        // channel is at most alpha, and the scaled pixel at most 255 - alpha.
                        for (int sh = 0; sh < 32; sh += 8)
                            want |= (((s >> sh) & 0xffu) + mul((before[size_t(x)] >> sh) & 0xffu, ia)) << sh;
                    }
                    // Compared bit for bit and over the full row, so pixels beside the rectangle
                    // must be exactly as they were.
                    ASSERT_EQ(c.px[size_t(x)], want) << "x " << x << ", start " << x0 << ", width " << w;
                }
            }
}

// An unscaled copy blends each texel over its pixel by the rounded rule (clear texels
// leave it, opaque ones replace it), at every width and start, inside the clip only;
// tinted (every channel times the tint's) and veiled (the veil folded in) alike, runs
// of opaque white texels (the inside of glyphs and corners) among the others.
TEST(SoftTexels, AWholePixelCopyBlendsEachTexelByTheRule) {
    const int W = 72;
    Canvas c(W, 3);
    // The left clip at 2 lies inside the range of starts used below, so copies beginning at -3
    // lose five columns there.
    c.t.clipX0 = 2;
    c.t.clipX1 = W - 3;
    std::uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, and the remainders taken
        // below lean on them, so the lowest eight are dropped. The result has 24 bits, which also
        // fits a colour with no alpha.
        return seed >> 8;
    };
    auto mul = [](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t t = x * y + 128;
        return (t + (t >> 8)) >> 8;
    };
    struct Case {
        const char* name;
        Color tint, veil; // veil alpha 0: none
    };
    const Case cases[] = {
        {"as it is", Color::white(), {0, 0, 0, 0}},
        {"tinted", {0.9f, 0.4f, 0.2f, 0.94f}, {0, 0, 0, 0}},
        {"tinted opaque", {0.2f, 0.55f, 0.85f, 1}, {0, 0, 0, 0}},
        {"veiled", {1, 0.8f, 0.3f, 0.7f}, {0.03f, 0.04f, 0.07f, 0.55f}},
        {"veiled opaque", {0.5f, 1, 1, 1}, {0.9f, 0.2f, 0.5f, 0.3f}},
    };
    for (const Case& k : cases) {
        const std::uint32_t mod = premultiplied(k.tint, false);
        const std::uint32_t veil = k.veil.a > 0 ? premultiplied(k.veil, false) : 0;
        // Set for every case, to 0 where there is none, because the one canvas serves all of them
        // and would otherwise carry a veil over into the next.
        c.t.veil = veil;
        // The texel as drawn: tinted, and with a veil each channel kept by 1 - its alpha
        // and the veil's colour added in proportion to the texel's alpha and the tint's.
        auto shaded = [&](std::uint32_t s) {
            const std::uint32_t keep = 255u - (veil >> 24), ma = mod >> 24, a = s >> 24;
            // The veil does not enter the alpha: how much of the pixel beneath is covered depends
            // on texel and tint alone.
            std::uint32_t out = mul(a, ma) << 24;
            for (int sh = 0; sh < 24; sh += 8) {
                const std::uint32_t m = (mod >> sh) & 0xffu, v = (veil >> sh) & 0xffu, t = (s >> sh) & 0xffu;
                // The nesting of the mul calls is part of the rule, as each one rounds and the
                // test wants equal bits: tint by keep first, then the texel. With a white tint and
                // a veil of alpha 140 and red 4, an opaque white texel gets 115 + 4 = 119 in red.
                // The min catches sums that rounding pushes above 255.
                out |= (veil ? std::min(255u, mul(t, mul(m, keep)) + mul(a, mul(v, ma))) : mul(t, m)) << sh;
            }
            return out;
        };
        // Widths go one by one up to 12, where the short tails are, then in steps of three up to
        // 39 to save time. The starts from -3 to 10 make the source begin part of the way into a
        // row once the clip cuts its left side.
        for (int w = 1; w <= 40; w += (w < 12 ? 1 : 3))
            for (int dx = -3; dx < 11; ++dx) {
                Texels img;
                img.w = w;
                img.h = 1;
                // Texels carry a clear border one texel wide, so a row is w + 2 long and a one-row
                // image takes three rows. Texel x of the image is therefore stored at (w + 2) + (x
                // + 1), which is where the loop below writes.
                img.px.assign(size_t(w + 2) * 3, 0);
                for (int x = 0; x < w;) {
                    // Kind 0 is a clear texel, 1 an opaque one, 2 and 3 any alpha, and 4 a run of
                    // 1 to 19 opaque white texels. The runs are long enough to fill whole blocks
                    // of a wide loop and to end in the middle of one.
                    const std::uint32_t kind = next() % 5;
                    const int run = kind == 4 ? 1 + int(next() % 19) : 1;
                    for (int i = 0; i < run && x < w; ++i, ++x) {
                        std::uint32_t v = 0xffffffffu; // opaque white
                        if (kind < 4) {
                            const std::uint32_t a = kind == 0 ? 0 : (kind == 1 ? 255 : next() % 256);
                            v = a << 24;
                            // Drawing each channel from 0 to a keeps the texel validly
                            // premultiplied. A channel above its alpha could overflow its byte in
                            // the blend and spoil the neighbouring channel in the expected value.
                            for (int sh = 0; sh < 24; sh += 8)
                                v |= (a == 0 ? 0 : next() % (a + 1)) << sh; // no channel above alpha
                        }
                        img.px[size_t(w + 2) + size_t(x + 1)] = v;
                    }
                }
                for (auto& p : c.px)
                    p = next() | 0xff000000u;
                const std::vector<std::uint32_t> before = c.px;
                // Drawn on the middle one of three rows, so that a write to the wrong row lands
                // where the last loop sees it.
                blitTexels(c.t, img, 0, 0, w, 1, dx, 1, Op::Over, mod);
                for (int x = 0; x < W; ++x) {
                    std::uint32_t want = before[size_t(W + x)];
                    // A clear texel may be skipped without changing a bit: blending it would give
                    // mul(d, 255), which is d again.
                    if (x >= dx && x < dx + w && x >= c.t.clipX0 && x < c.t.clipX1 &&
                        img.at(x - dx, 0) != 0) {
                        const std::uint32_t s = shaded(img.at(x - dx, 0)), ia = 255u - (s >> 24), d = want;
                        want = 0;
                        for (int sh = 0; sh < 32; sh += 8)
                            want |= (((s >> sh) & 0xffu) + mul((d >> sh) & 0xffu, ia)) << sh;
                    }
                    ASSERT_EQ(c.px[size_t(W + x)], want)
                        << k.name << ": x " << x << ", start " << dx << ", width " << w;
                }
                for (int x = 0; x < W; ++x) {
                    ASSERT_EQ(c.px[size_t(x)], before[size_t(x)]) << "the row above stays";
                    ASSERT_EQ(c.px[size_t(2 * W + x)], before[size_t(2 * W + x)]) << "the row below stays";
                }
            }
    }
}

// A clear with opaque boxes over it, drawn a row at a time, gives what the clear and
// then each box drawn on its own give: later boxes over earlier ones, the boxes cut by
// the clip and the clear not, only the rows asked for touched, veiled or not.
TEST(SoftFill, AClearWithBoxesMatchesTheClearThenEachBox) {
    // Alpha 1 in all three colours matters: the boxes are taken as opaque, so a later one replaces
    // what is under it instead of mixing with it.
    const std::uint32_t bg = premultiplied({0.106f, 0.137f, 0.188f, 1}, false);
    const std::uint32_t minor = premultiplied({0.17f, 0.2f, 0.25f, 1}, false);
    const std::uint32_t major = premultiplied({0.21f, 0.24f, 0.29f, 1}, false);
    // A grid: columns over every row, rows across, minor lines first and major ones over
    // them, and a box part of the way down.
    const std::vector<OpaqueBox> boxes = {{3, 0, 4, 30, minor},
                                          {11, -5, 13, 40, minor},
                                          {0, 7, 40, 8, minor},
                                          {-4, 19, 44, 21, minor},
                                          {7, 0, 8, 30, major},
                                          {0, 13, 40, 14, major},
                                          {20, 5, 26, 12, bg | 0x00ff0000u},
                                          {30, 2, 31, 25, major},
                                          {25, 9, 50, 10, minor}};
    struct Case {
        const char* name;
        // The first row is included and the last is not, so 6 and 15 mean the nine rows 6 to 14.
        int y0, y1;  // the rows drawn
        int clip[4]; // x0 y0 x1 y1
        std::uint32_t veil;
    };
    // The band across the clip's edge is the telling one: rows 18 to 26 are cleared, yet the clip
    // ends at row 22, so rows 22 to 26 must show the clear and no boxes.
    const Case cases[] = {
        {"every row", 0, 30, {0, 0, 36, 30}, 0},
        {"a band of rows", 6, 15, {0, 0, 36, 30}, 0},
        {"clipped", 0, 30, {5, 4, 28, 22}, 0},
        {"a band across the clip's edge", 18, 27, {5, 4, 28, 22}, 0},
        {"veiled", 0, 30, {0, 0, 36, 30}, premultiplied({0.03f, 0.04f, 0.07f, 0.55f}, false)},
    };
    std::uint32_t seed = 5;
    for (const Case& k : cases) {
        Canvas once(36, 30), apart(36, 30);
        // Noise, not a flat colour, so that rows outside the band show a stray write. Both
        // canvases must start with the same noise, as the final comparison covers those rows too.
        for (auto& p : once.px) {
            seed = seed * 1664525u + 1013904223u;
            p = seed | 0xff000000u;
        }
        // Both vectors have the same size, so this replaces the contents and apart.t goes on
        // pointing at them.
        apart.px = once.px;
        for (Canvas* c : {&once, &apart}) {
            c->t.clipX0 = k.clip[0];
            c->t.clipY0 = k.clip[1];
            c->t.clipX1 = k.clip[2];
            c->t.clipY1 = k.clip[3];
            c->t.veil = k.veil;
        }
        clearWithBoxes(once.t, k.y0, k.y1, bg, boxes.data(), static_cast<int>(boxes.size()));
        // A copy of the target still points at the same pixels, so its clip can be changed between
        // the two stages while apart.t keeps the one from the case.
        Target rows = apart.t;
        // For the clear the clip is opened to the full width and limited to the band of rows,
        // because the clear is not cut by the clip of the case.
        rows.clipX0 = 0;
        rows.clipX1 = apart.w;
        rows.clipY0 = k.y0;
        rows.clipY1 = k.y1;
        fillRect(rows, 0, 0, apart.w, apart.h, bg);
        // The boxes obey both limits, so the rows become the overlap of band and clip: for 18 to
        // 27 against 4 to 22 that is 18 to 22. This has to follow the clear, or the clear would be
        // cut as well.
        rows.clipX0 = k.clip[0];
        rows.clipX1 = k.clip[2];
        rows.clipY0 = std::max(k.y0, k.clip[1]);
        rows.clipY1 = std::min(k.y1, k.clip[3]);
        // Drawn one by one in list order, with the same veil in the target, which makes this the
        // plain meaning that the row-wise version has to reproduce.
        for (const OpaqueBox& b : boxes)
            fillRect(rows, b.x0, b.y0, b.x1, b.y1, b.premul);
        for (int y = 0; y < once.h; ++y)
            for (int x = 0; x < once.w; ++x)
                ASSERT_EQ(once.at(x, y), apart.at(x, y)) << k.name << ", pixel " << x << "," << y;
    }
}

TEST(SoftTexels, UprightUnscaledOnWholePixelsCopiesTheImage) {
    // Red counts columns and green counts rows, so each texel has its own colour and a shift or a
    // swap of the axes shows. The largest values, 160 and 140, fit in a byte.
    const Image img = imageOf(5, 3, [](int x, int y) {
        return Rgb{std::uint8_t(40 * x), std::uint8_t(70 * y), 9};
    });
    const Texels tx = tintedTexels(img, Color::white(), false);
    Canvas c(12, 8);
    // The corner lies on whole pixels and the two edge vectors equal the image's size, 5 and 3, so
    // one texel falls on one pixel. Nothing needs mixing, and the colours are compared exactly.
    drawTexels(c.t, tx, {4, 2}, {5, 0}, {0, 3}, Op::Over);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const bool inside = x >= 4 && x < 9 && y >= 2 && y < 5;
            if (!inside) {
                EXPECT_EQ(c.at(x, y), BLACK) << x << "," << y;
                continue;
            }
            // Pixel (6, 3), for example, shows texel (2, 1): red 80 and green 70.
            EXPECT_EQ(c.red(x, y), 40 * (x - 4)) << x << "," << y;
            EXPECT_EQ(c.green(x, y), 70 * (y - 2)) << x << "," << y;
        }
}

TEST(SoftTexels, BetweenPixelsTheImageIsSharedByItsNeighbours) {
    const Image white = imageOf(4, 4, [](int, int) { return Rgb{255, 255, 255}; });
    const Texels tx = tintedTexels(white, Color::white(), false);
    struct Case {
        Vec2 at;
        int firstX, lastX; // columns partly covered
        int edgeLevel;     // their red level
    };
    // The level is the covered part of the first column. At x = 4.25 the image spans 4.25 to 8.25,
    // so column 4 is three quarters covered, 0.75 * 255 = 191, and column 8 gets the other
    // quarter, 64. The y of 2 is whole, so rows do not mix.
    const Case cases[] = {{{4.5f, 2}, 4, 8, 128}, {{4.25f, 2}, 4, 8, 191}, {{4.75f, 2}, 4, 8, 64}};
    for (const Case& k : cases) {
        Canvas c(14, 8);
        placeTexels(c.t, tx, k.at, Op::Over);
        EXPECT_NEAR(c.red(k.firstX, 3), k.edgeLevel, 2) << k.at.x;
        EXPECT_NEAR(c.red(k.lastX, 3), 255 - k.edgeLevel, 2) << k.at.x;
        EXPECT_EQ(c.red(k.firstX + 1, 3), 255) << k.at.x;
        EXPECT_EQ(c.at(k.firstX - 1, 3), BLACK) << k.at.x;
        EXPECT_EQ(c.at(k.lastX + 1, 3), BLACK) << k.at.x;
        // However it is shared, the ink adds up to the image's.
        int sum = 0;
        // The row holds four white texels, so wherever the image lies between pixels its red must
        // add up to about 4 * 255 = 1020.
        for (int x = 0; x < c.w; ++x)
            sum += c.red(x, 3);
        EXPECT_NEAR(sum, 4 * 255, 4) << k.at.x;
        // Drawn through the general path (a hair off unscaled) it looks the same.
        Canvas d(14, 8);
        // The width of 4.0001 is not exactly the image's 4, yet too close to it to move any colour
        // by a visible amount, so both results can be compared column by column.
        drawTexels(d.t, tx, k.at, {4.0001f, 0}, {0, 4}, Op::Over);
        for (int x = 0; x < c.w; ++x)
            EXPECT_NEAR(d.red(x, 3), c.red(x, 3), 3) << k.at.x << " column " << x;
    }
}

// Art placed unscaled between pixels mixes, at every pixel, the same four texels by
// the fixed weights of its offset, then shades and blends the mix by the rule: over
// and added, as it is, tinted and veiled, across the wide loops and their tails.
TEST(SoftTexels, BetweenPixelsEveryPixelMixesFourTexelsByTheRule) {
    auto mul = [](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t t = x * y + 128;
        return (t + (t >> 8)) >> 8;
    };
    std::uint32_t seed = 17;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // A width of 21 is two blocks of eight and a remainder of five, so both a wide loop and its
    // tail get work; three rows give the vertical mix an inner row with image on both sides.
    const int w = 21, h = 3;
    Texels img;
    img.w = w;
    img.h = h;
    img.px.assign(size_t(w + 2) * size_t(h + 2), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t kind = next() % 4, a = kind == 0 ? 0 : (kind == 1 ? 255 : next() % 256);
            std::uint32_t v = a << 24;
            for (int sh = 0; sh < 24; sh += 8)
                v |= (a == 0 ? 0 : next() % (a + 1)) << sh;
            // The gap covers columns 15 to 17. It makes pixels in the middle of a row whose four
            // texels are all clear, which must stay as they were.
            img.px[size_t(y + 1) * size_t(w + 2) + size_t(x + 1)] = x > 14 && x < 18 ? 0 : v; // a clear gap
        }
    struct Case {
        const char* name;
        Op op;
        Color tint, veil;
        Vec2 at;
    };
    const Color none{0, 0, 0, 0};
    const Case cases[] = {
        {"over", Op::Over, Color::white(), none, {3.25f, 2.5f}},
        {"over tinted", Op::Over, {0.9f, 0.5f, 0.2f, 0.8f}, none, {2.75f, 1.125f}},
        {"over veiled", Op::Over, {1, 0.8f, 0.6f, 0.9f}, {0.03f, 0.04f, 0.07f, 0.55f}, {4.5f, 2}},
        {"added", Op::Add, Color::white(), none, {3, 2.375f}},
        {"added tinted", Op::Add, {0.4f, 1, 0.7f, 0.6f}, none, {5.625f, 1.75f}},
        {"added veiled", Op::Add, {1, 1, 1, 0.7f}, {0.9f, 0.2f, 0.5f, 0.3f}, {2.125f, 2.875f}},
    };
    for (const Case& k : cases) {
        Canvas c(34, 8);
        c.t.clipX1 = 30;
        for (auto& p : c.px)
            p = next() | 0xff000000u;
        const std::uint32_t mod = premultiplied(k.tint, false);
        const std::uint32_t veil = k.veil.a > 0 ? premultiplied(k.veil, false) : 0;
        if (veil) fillRect(c.t, 0, 0, c.w, c.h, veil); // what a folded veil draws over
        const std::vector<std::uint32_t> before = c.px;
        // Set after the fill above and after the copy: with the veil already in the target, that
        // fill would have had the veil folded into itself, and the backdrop would be wrong.
        c.t.veil = veil;
        placeTexels(c.t, img, k.at, k.op, mod);
        const int n = int(std::floor(k.at.x)), m = int(std::floor(k.at.y));
        // The offset within a pixel, in 256ths. The positions in the cases are multiples of an
        // eighth, so nothing is lost here: 3.25 gives f = 64.
        const std::uint32_t f = std::uint32_t(std::lround((k.at.x - n) * 256)),
                            g = std::uint32_t(std::lround((k.at.y - m) * 256));
        // The share of the right or lower texel, which is what remains of the pixel after the
        // offset. Pixel 3 with the image starting at 3.25 is 0.75 covered by the first texel, so
        // fx is 192. A whole position gives 0, meaning no mix along that axis.
        const std::uint32_t fx = f ? 256 - f : 0, fy = g ? 256 - g : 0;
        // The last weight takes the remainder, so the four add up to exactly 256 despite the
        // shifts rounding down. For (3.25, 2.5), fx is 192 and fy 128, and the weights are 32, 96,
        // 32 and 96.
        const std::uint32_t w00 = ((256 - fx) * (256 - fy)) >> 8, w10 = (fx * (256 - fy)) >> 8,
                            w01 = ((256 - fx) * fy) >> 8, w11 = 256 - w00 - w10 - w01;
        // Between pixels the first drawn pixel mixes the border, index 0, with the first texel,
        // index 1. On a whole position the second texel has no weight, so the lookup must start at
        // index 1 directly.
        const int cx = fx ? 0 : 1, cy = fy ? 0 : 1;
        const std::uint32_t keep = 255u - (veil >> 24), ma = mod >> 24;
        auto texel = [&](int x, int y) { // bordered, clear outside
            return x < 0 || y < 0 || x >= w + 2 || y >= h + 2 ? 0u
                                                              : img.px[size_t(y) * size_t(w + 2) + size_t(x)];
        };
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int i = x - n + cx, j = y - m + cy;
                const std::uint32_t ta = texel(i, j), tb = texel(i + 1, j), tc = texel(i, j + 1),
                                    td = texel(i + 1, j + 1);
                const std::uint32_t d = before[size_t(y * c.w + x)];
                std::uint32_t want = d;
                if (x < c.t.clipX1 && (ta | tb | tc | td) != 0) {
                    std::uint32_t s = 0;
                    // The mix is cut down, not rounded. As the weights add up to 256, a channel of
                    // 255 in all four texels comes out as 255 again and cannot overflow.
                    for (int sh = 0; sh < 32; sh += 8)
                        s |= ((((ta >> sh) & 0xffu) * w00 + ((tb >> sh) & 0xffu) * w10 +
                               ((tc >> sh) & 0xffu) * w01 + ((td >> sh) & 0xffu) * w11) >>
                              8)
                             << sh;
                    const std::uint32_t sa = s >> 24;
                    std::uint32_t shaded = mul(sa, ma) << 24;
                    for (int sh = 0; sh < 24; sh += 8) {
                        const std::uint32_t mc = (mod >> sh) & 0xffu, v = (veil >> sh) & 0xffu,
                                            t = (s >> sh) & 0xffu;
                        // Over hides part of a backdrop that already has the veil in it, so the
                        // veil's colour is put back in proportion to what was hidden. Add hides
                        // nothing, so its light is just dimmed by keep.
                        const std::uint32_t lift = veil && k.op == Op::Over ? mul(sa, mul(v, ma)) : 0;
                        shaded |= (veil ? std::min(255u, mul(t, mul(mc, keep)) + lift) : mul(t, mc)) << sh;
                    }
                    want = 0;
                    for (int sh = 0; sh < 32; sh += 8) {
                        const std::uint32_t dc = (d >> sh) & 0xffu, sc = (shaded >> sh) & 0xffu;
                        std::uint32_t out = 0;
                        if (k.op == Op::Over) {
                            out = sc + mul(dc, 255u - (shaded >> 24));
                        } else {
                            out = std::min(255u, dc + sc);
                            // A channel that saturates at 255 and is veiled afterwards ends at
                            // keep plus the veil's colour, so added light may not go above that.
                            // With a veil of alpha 140 and red 4 the limit is 115 + 4 = 119. Alpha
                            // is left out, as it has to stay 255.
                            if (veil && sh < 24)
                                out = std::min(out, std::min(255u, keep + ((veil >> sh) & 0xffu)));
                        }
                        want |= out << sh;
                    }
                }
                ASSERT_EQ(c.at(x, y), want) << k.name << ", pixel " << x << "," << y;
            }
    }
}

// The loops of eight pixels give the bits the loops of four (and the pixel at a time
// after them) give: every kind of draw, as it is, tinted, veiled and added, wide
// enough for both.
TEST(SoftTexels, TheWideLoopsGiveTheBitsOfTheNarrowOnes) {
    Image art(37, 23, 4);
    std::uint32_t seed = 3;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int y = 0; y < art.h; ++y)
        for (int x = 0; x < art.w; ++x) {
            // The pattern mixes blocks of solid white, 9 wide and 5 high, with random texels, so
            // that wide loops meet blocks that are uniform and blocks that are not.
            std::uint8_t* p = art.at(x, y);
            // Clear, opaque white, opaque or any; and blocks of opaque white (a glyph's inside).
            const std::uint32_t kind = (x / 9 + y / 5) % 3 == 0 ? 1 : next() % 4;
            for (int c = 0; c < 3; ++c)
                p[c] = kind == 1 ? 255 : std::uint8_t(next());
            p[3] = kind == 0 ? 0 : kind < 3 ? 255 : std::uint8_t(next());
            if (x >= 21 && x < 29) p[3] = 0; // a clear stretch wider than a loop's pixels
        }
    Texels img;
    // The art has straight alpha, so its colours may be larger than its alpha; this call turns
    // them into the premultiplied texels that the drawing functions take.
    premultipliedTexels(art, false, img);
    enum class Kind { Scaled, Turned, Between, Whole, Part, Rect };
    struct Case {
        const char* name;
        Kind kind;
        Op op;
        Color tint;
    };
    const Case cases[] = {
        {"scaled", Kind::Scaled, Op::Over, {1, 0.7f, 0.4f, 0.9f}},
        {"turned", Kind::Turned, Op::Over, Color::white()},
        {"turned and added", Kind::Turned, Op::Add, {0.5f, 1, 0.8f, 0.7f}},
        {"between pixels", Kind::Between, Op::Over, {0.3f, 0.9f, 1, 1}},
        {"between pixels added", Kind::Between, Op::Add, Color::white()},
        {"whole pixels", Kind::Whole, Op::Over, {0.96f, 0.78f, 0.18f, 1}},
        {"a part on whole pixels", Kind::Part, Op::Over, {0.09f, 0.12f, 0.17f, 0.94f}},
        {"a rectangle", Kind::Rect, Op::Over, {0.09f, 0.12f, 0.17f, 0.94f}},
    };
    const std::uint32_t veils[] = {0, premultiplied({0.03f, 0.04f, 0.07f, 0.55f}, false)};
    for (const std::uint32_t veil : veils)
        for (const Case& k : cases) {
            // Both canvases start from the same noise and take the same draw; the one difference
            // is which loops are switched on.
            Canvas wide(96, 48), narrow(96, 48);
            for (auto& p : wide.px)
                p = next() | 0xff000000u;
            narrow.px = wide.px;
            for (Canvas* c : {&wide, &narrow}) {
                c->t.veil = veil;
                // Several draws below start at x = 1 or 2, so the clip at 3 cuts their first
                // columns and the loops begin part of the way into the source.
                c->t.clipX0 = 3;
                // The switch is shared by all drawing, so it is set again for each canvas just
                // before its draw. Its result tells whether the wide loops are on; if they were
                // asked for and are not, there is nothing to compare and the test is skipped.
                const bool on = useWideLoops(c == &wide);
                if (c == &wide && !on) GTEST_SKIP() << "no AVX2 here";
                const std::uint32_t mod = premultiplied(k.tint, false);
                switch (k.kind) {
                case Kind::Scaled:
                    drawTexels(c->t, img, {1.3f, 2.6f}, {81.7f, 0}, {0, 40.2f}, k.op, mod);
                    break;
                case Kind::Turned:
                    drawTexels(c->t, img, {20, 1}, {66, 21}, {-14, 40}, k.op, mod);
                    // The edge vectors run slantwise, so the texels needed for neighbouring pixels
                    // come from different rows of the image and not from one run in memory.
                    break;
                case Kind::Between:
                    placeTexels(c->t, img, {5.375f, 9.75f}, k.op, mod);
                    break;
                case Kind::Whole:
                    placeTexels(c->t, img, {2, 7}, k.op, mod);
                    break;
                case Kind::Part:
                    // Takes 30 x 18 texels from (4, 3) in the art, a stretch that includes the
                    // clear columns 21 to 28, and places them at (1, 20), where the clip removes
                    // two columns.
                    blitTexels(c->t, img, 4, 3, 30, 18, 1, 20, k.op, mod);
                    break;
                case Kind::Rect:
                    fillRect(c->t, 1, 4, 90, 44, mod);
                    break;
                }
            }
            // Switched back on before the comparison: a failing ASSERT returns at once and would
            // leave later tests with the narrow loops.
            useWideLoops(true);
            for (int y = 0; y < wide.h; ++y)
                for (int x = 0; x < wide.w; ++x)
                    ASSERT_EQ(wide.at(x, y), narrow.at(x, y))
                        << k.name << (veil ? ", veiled" : "") << ", pixel " << x << "," << y;
        }
}

TEST(SoftTexels, CornersPlaceTheImageTurnedOrMirrored) {
    // 8 x 8, red in the top-left quarter, green in the top-right, the rest black.
    const Image img = imageOf(8, 8, [](int x, int y) {
        if (y < 4) return x < 4 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
        return Rgb{0, 0, 0};
    });
    const Texels tx = tintedTexels(img, Color::white(), false);
    struct Case {
        const char* name;
        // o is where the image's top-left corner lands, ex runs along its top edge and ey down its
        // left edge. In the quarter turn, o is (28, 12) and ex (0, 16), so the top edge runs down
        // the right side: red is at the upper right and green below it. For the eighth turn the
        // top corner is at 20 - 8 * sqrt(2), about 8.686.
        Vec2 o, ex, ey;
        Vec2 red, green; // pixels inside each quarter
    };
    // Drawn 16 x 16 around (20, 20).
    const Case cases[] = {
        {"upright", {12, 12}, {16, 0}, {0, 16}, {15, 15}, {25, 15}},
        {"quarter turn clockwise", {28, 12}, {0, 16}, {-16, 0}, {25, 15}, {25, 25}},
        {"half turn", {28, 28}, {-16, 0}, {0, -16}, {25, 25}, {15, 25}},
        {"mirrored", {28, 12}, {-16, 0}, {0, 16}, {25, 15}, {15, 15}},
        {"eighth turn",
         {20, 8.686f},
         {8 * std::sqrt(2.0f), 8 * std::sqrt(2.0f)},
         {-8 * std::sqrt(2.0f), 8 * std::sqrt(2.0f)},
         {20, 14},
         {26, 20}},
    };
    for (const Case& k : cases) {
        Canvas c(40, 40);
        drawTexels(c.t, tx, k.o, k.ex, k.ey, Op::Over);
        const int rx = int(k.red.x), ry = int(k.red.y), gx = int(k.green.x), gy = int(k.green.y);
        // The image is drawn at twice its size, so colours mix near the quarters' borders. The
        // probes sit inside the quarters, and the limits leave room for filtering on the turned
        // ones.
        EXPECT_GT(c.red(rx, ry), 200) << k.name;
        EXPECT_LT(c.green(rx, ry), 40) << k.name;
        EXPECT_GT(c.green(gx, gy), 200) << k.name;
        EXPECT_LT(c.red(gx, gy), 40) << k.name;
        EXPECT_EQ(c.at(2, 2), BLACK) << k.name << ": far outside";
    }
}

TEST(SoftTexels, AddSaturatesClipHoldsAndTintMultiplies) {
    const Image white = imageOf(6, 6, [](int, int) { return Rgb{255, 255, 255}; });
    Canvas c(12, 12);
    std::fill(c.px.begin(), c.px.end(), 0xff404040u);
    // The image would reach to about x = 9, so pixel (7, 5) lies within it and stays grey solely
    // because of this clip.
    c.t.clipX1 = 6; // the left half only
    const Texels tinted = tintedTexels(white, Color{1, 0.5f, 0, 1}, false);
    // The edges are slightly slanted and longer than the image's 6 texels, which rules out a plain
    // whole-pixel copy. Pixel (4, 5) lies far enough inside to get the full colour.
    drawTexels(c.t, tinted, {3, 3}, {6.5f, 0.5f}, {-0.5f, 6.5f}, Op::Add);
    EXPECT_EQ(c.red(4, 5), 255) << "64 + 255 stops at full red";
    EXPECT_NEAR(c.green(4, 5), 64 + 128, 2) << "the tint halves green";
    EXPECT_EQ(c.channel(4, 5, 0), 64) << "no blue in the tint";
    EXPECT_EQ(c.at(7, 5), 0xff404040u) << "right of the clip";
}

TEST(SoftTexels, ArtTintedAsDrawnMatchesArtTintedAhead) {
    // Art with soft edges (alpha falling off to the right), kept white and tinted as
    // it is drawn, over a grey backdrop: within rounding of the same art tinted ahead,
    // by every path (whole pixels, between pixels, scaled and turned, added).
    Image art(9, 7, 4);
    for (int y = 0; y < art.h; ++y)
        for (int x = 0; x < art.w; ++x) {
            std::uint8_t* p = art.at(x, y);
            // Red changes with the row, blue and alpha with the column, so mixed-up axes would
            // show. The extremes stay within a byte: red goes down to 135, blue up to 240, alpha
            // down to 31.
            p[0] = std::uint8_t(255 - 20 * y);
            p[1] = 255;
            p[2] = std::uint8_t(200 + 5 * x);
            p[3] = std::uint8_t(255 - 28 * x);
        }
    struct Case {
        const char* name;
        Vec2 o, ex, ey;
        Op op;
    };
    const Case cases[] = {
        {"whole pixels", {3, 4}, {9, 0}, {0, 7}, Op::Over},
        {"between pixels", {3.4f, 4.7f}, {9, 0}, {0, 7}, Op::Over},
        {"scaled and turned", {12, 2}, {6, 11}, {-9, 4}, Op::Over},
        {"added", {3.25f, 4}, {13, 0}, {0, 9}, Op::Add},
    };
    const Color tints[] = {{1, 0.5f, 0.2f, 1}, {0.3f, 0.9f, 1, 0.45f}, {1, 1, 1, 0.1f}};
    Texels white;
    premultipliedTexels(art, false, white);
    for (const Case& k : cases)
        for (const Color& tint : tints) {
            Canvas ahead(24, 20), asDrawn(24, 20);
            std::fill(ahead.px.begin(), ahead.px.end(), 0xff506070u);
            std::fill(asDrawn.px.begin(), asDrawn.px.end(), 0xff506070u);
            // Here the tint is multiplied into the texels before drawing, in the next line it is
            // handed over as mod and applied while drawing. The two round at different moments,
            // hence the tolerance of 3.
            drawTexels(ahead.t, tintedTexels(art, tint, false), k.o, k.ex, k.ey, k.op);
            drawTexels(asDrawn.t, white, k.o, k.ex, k.ey, k.op, premultiplied(tint, false));
            int changed = 0;
            for (int y = 0; y < ahead.h; ++y)
                for (int x = 0; x < ahead.w; ++x) {
                    // Counts pixels that differ from the backdrop, since two canvases on which
                    // nothing was drawn would match as well.
                    changed += ahead.at(x, y) != 0xff506070u;
                    for (int shift : {0, 8, 16})
                        ASSERT_NEAR(asDrawn.channel(x, y, shift), ahead.channel(x, y, shift), 3)
                            << k.name << ", tint alpha " << tint.a << ", pixel " << x << "," << y;
                }
            EXPECT_GT(changed, 30) << k.name << ": the art was drawn";
        }
    // The corners of a rounded box are a part of the art blitted whole-pixel.
    Canvas ahead(12, 12), asDrawn(12, 12);
    const Color tint{0.2f, 0.4f, 1, 0.8f};
    // Copies the 5 x 4 part starting at texel (2, 1) to pixel (3, 3), so it fills columns 3 to 7
    // and rows 3 to 6. The two probes at the end rest on this: (5, 4) is inside, (2, 4) just left
    // of it.
    blitTexels(ahead.t, tintedTexels(art, tint, false), 2, 1, 5, 4, 3, 3, Op::Over);
    blitTexels(asDrawn.t, white, 2, 1, 5, 4, 3, 3, Op::Over, premultiplied(tint, false));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(asDrawn.channel(x, y, shift), ahead.channel(x, y, shift), 3) << x << "," << y;
    EXPECT_NE(asDrawn.at(5, 4), BLACK);
    EXPECT_EQ(asDrawn.at(2, 4), BLACK) << "left of the part";
}

TEST(SoftTexels, ChannelOrderFollowsTheTarget) {
    const Color red{1, 0, 0, 1}, halfBlue{0, 0, 1, 0.5f};
    // The flag swaps red and blue, while alpha and green keep their places. For the
    // half-transparent blue the colour is scaled as well: alpha 0x80 and blue 0x80, not 0xff.
    EXPECT_EQ(premultiplied(red, false), 0xffff0000u);
    EXPECT_EQ(premultiplied(red, true), 0xff0000ffu);
    EXPECT_EQ(premultiplied(halfBlue, false), 0x80000080u);
    EXPECT_EQ(premultiplied(halfBlue, true), 0x80800000u);
    const Image img = imageOf(1, 1, [](int, int) { return Rgb{255, 0, 0}; });
    EXPECT_EQ(tintedTexels(img, Color::white(), true).at(0, 0), 0xff0000ffu);
    EXPECT_EQ(tintedTexels(img, Color::white(), false).at(0, 0), 0xffff0000u);
    EXPECT_EQ(tintedTexels(img, Color::white(), false).at(-1, -1), 0u) << "the border is transparent";
}

TEST(ArtSizes, SmallArtIsExactAndLargeArtSharesSizesWithinTwoPercent) {
    int distinct = 0, last = 0;
    for (int n = 1; n <= 2048; ++n) {
        const int q = Painter::artPixels(float(n));
        if (n <= 64) {
            EXPECT_EQ(q, n);
        }
        // The division is between whole numbers, so sizes below 100 may be off by 1, 100 may be
        // off by 2, and 2048 by 40. The floor of 1 keeps the sizes just above 64 from needing to
        // be exact.
        EXPECT_LE(std::abs(q - n), std::max(1, n / 50)) << n;
        // Counts how often the size changes from one n to the next. As last starts at 0, the first
        // size counts too, and the exact sizes up to 64 already make 64 of the fewer than 400
        // allowed.
        distinct += q != last;
        last = q;
    }
    EXPECT_LT(distinct, 400) << "a growing ring reuses its art for several sizes";
    // The ends of the range: a size below one pixel still gets one, and a huge one is held at
    // 2048.
    EXPECT_EQ(Painter::artPixels(0.2f), 1);
    EXPECT_EQ(Painter::artPixels(1e7f), 2048);
}

// A veil folded into the draws (the target's veil) leaves what drawing them and then
// filling the veil over everything leaves, within rounding, by every path: art on
// whole pixels, between pixels, scaled and turned, tinted or not, added (saturating
// where the veil would have left a saturated channel saturated), flat rectangles and
// triangles, and the background cleared under it.
TEST(SoftTexels, AVeilFoldedIntoTheDrawsMatchesTheVeilDrawnAfterThem) {
    Image art(9, 7, 4);
    for (int y = 0; y < art.h; ++y)
        for (int x = 0; x < art.w; ++x) {
            std::uint8_t* p = art.at(x, y);
            p[0] = std::uint8_t(255 - 20 * y);
            p[1] = std::uint8_t(120 + 15 * x);
            p[2] = 255;
            p[3] = std::uint8_t(x == 0 ? 255 : 255 - 28 * x);
        }
    Texels white;
    premultipliedTexels(art, false, white);
    enum class Kind { Art, Rect, Triangle };
    struct Case {
        const char* name;
        Kind kind;
        Vec2 o, ex, ey;
        Op op;
        Color tint;
    };
    const Color none = Color::white();
    const Case cases[] = {
        {"whole pixels", Kind::Art, {3, 4}, {9, 0}, {0, 7}, Op::Over, none},
        {"whole pixels tinted", Kind::Art, {3, 4}, {9, 0}, {0, 7}, Op::Over, {1, 0.5f, 0.2f, 0.8f}},
        {"between pixels", Kind::Art, {3.4f, 4.7f}, {9, 0}, {0, 7}, Op::Over, {0.3f, 0.9f, 1, 0.45f}},
        {"scaled and turned", Kind::Art, {12, 2}, {6, 11}, {-9, 4}, Op::Over, {1, 1, 1, 0.7f}},
        {"added on whole pixels", Kind::Art, {3, 4}, {9, 0}, {0, 7}, Op::Add, none},
        {"added between pixels", Kind::Art, {3.25f, 4}, {9, 0}, {0, 7}, Op::Add, {1, 0.8f, 0.5f, 1}},
        {"added scaled", Kind::Art, {2, 3}, {17, 1}, {-1, 13}, Op::Add, {0.6f, 1, 1, 0.9f}},
        {"rectangle", Kind::Rect, {4, 5}, {15, 0}, {0, 9}, Op::Over, {0.9f, 0.3f, 0.1f, 0.6f}},
        {"opaque rectangle", Kind::Rect, {4, 5}, {15, 0}, {0, 9}, Op::Over, {0.2f, 0.7f, 0.4f, 1}},
        {"triangle", Kind::Triangle, {2.5f, 3}, {18, 4}, {5, 14}, Op::Over, {1, 1, 0.2f, 0.5f}},
    };
    // The last veil is opaque, the limit where nothing beneath may show: keep becomes 0, and both
    // canvases must end up as the veil's colour.
    const Color veils[] = {{0.03f, 0.04f, 0.07f, 0.55f}, {0.9f, 0.2f, 0.5f, 0.3f}, {0, 0, 0, 1}};
    std::uint32_t seed = 7;
    for (const Color& veilColour : veils)
        for (const Case& k : cases) {
            Canvas after(24, 20), folded(24, 20);
            // A bright, uneven backdrop, so that added art saturates in places.
            for (auto& p : after.px) {
                seed = seed * 1664525u + 1013904223u;
                // The bits set at the end force red to at least 192 and green to at least 160, so
                // added art soon reaches 255 and the limit on veiled light comes into play.
                p = 0xff000000u | ((seed >> 8) & 0x00ffffffu) | 0x00c0a000u;
            }
            const std::uint32_t veil = premultiplied(veilColour, false);
            // The veil drawn over what was there: the folded canvas starts from it.
            folded.px = after.px;
            // The order counts: the veil is filled while the target has none, and is set for the
            // draws afterwards. The other way round it would be folded into its own fill.
            fillRect(folded.t, 0, 0, folded.w, folded.h, veil);
            const std::vector<std::uint32_t> veiledBackdrop = folded.px;
            folded.t.veil = veil;
            for (Canvas* c : {&after, &folded}) {
                const std::uint32_t mod = premultiplied(k.tint, false);
                if (k.kind == Kind::Art) {
                    drawTexels(c->t, white, k.o, k.ex, k.ey, k.op, mod);
                } else if (k.kind == Kind::Rect) {
                    // For a rectangle, o is the upper left corner and the edge vectors supply the
                    // width and height: (4, 5) with 15 and 9 ends at (19, 14).
                    fillRect(c->t, int(k.o.x), int(k.o.y), int(k.o.x + k.ex.x), int(k.o.y + k.ey.y), mod);
                } else {
                    fillTriangle(c->t, k.o, k.o + k.ex, k.o + k.ey, mod);
                }
            }
            fillRect(after.t, 0, 0, after.w, after.h, veil);
            int changed = 0;
            // Compared with the backdrop that has the veil and no draw, so what is counted is the
            // effect of the draw itself.
            for (size_t i = 0; i < after.px.size(); ++i)
                changed += after.px[i] != veiledBackdrop[i];
            if (veilColour.a < 1) { // an opaque veil hides it
                EXPECT_GT(changed, 20) << k.name << ", veil alpha " << veilColour.a << ": the draw shows";
            }
            for (int y = 0; y < after.h; ++y)
                for (int x = 0; x < after.w; ++x)
                    for (int shift : {0, 8, 16}) {
                        // The two routes round in a different order, once per draw and once per
                        // veil, so they may differ by a few levels but not more.
                        ASSERT_NEAR(folded.channel(x, y, shift), after.channel(x, y, shift), 3)
                            << k.name << ", veil alpha " << veilColour.a << ", pixel " << x << "," << y
                            << ", channel at bit " << shift;
                    }
        }
    // A black background cleared under a veil is the veil's colour alone.
    Canvas bare(4, 4);
    bare.t.veil = premultiplied(veils[0], false);
    // Black has no light for the veil to dim, so just the veil's own premultiplied colour is left,
    // with full alpha. The canvas was black before, so the result also shows that the fill applied
    // the veil.
    fillRect(bare.t, 0, 0, bare.w, bare.h, BLACK);
    EXPECT_EQ(bare.at(2, 2), bare.t.veil | 0xff000000u);
}
