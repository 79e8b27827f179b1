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

constexpr std::uint32_t kBlack = 0xff000000u;

struct Canvas {
    int w, h;
    std::vector<std::uint32_t> px;
    Target t;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), kBlack) {
        t = {px.data(), w, w, h, 0, 0, w, h, false};
    }
    std::uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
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
            const auto [r, g, b] = f(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    return img;
}

struct Rgb {
    std::uint8_t r, g, b;
};

} // namespace

TEST(SoftFill, TrianglesAndQuadsSharingEdgesBlendEachPixelOnce) {
    const std::uint32_t half = premultiplied(Color{1, 1, 1, 0.5f}, false);
    std::uint32_t once = 0;
    {
        Canvas c(4, 4);
        fillTriangle(c.t, {0, 0}, {4, 0}, {0, 4}, half);
        once = c.at(0, 0);
        ASSERT_NE(once, kBlack);
    }
    struct Case {
        const char* name;
        std::vector<std::array<Vec2, 4>> quads; // a triangle repeats its last corner
        Vec2 min, max;                          // the union's box
    };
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
            if (q[2].x == q[3].x && q[2].y == q[3].y)
                fillTriangle(c.t, q[0], q[1], q[2], half);
            else
                fillQuad(c.t, q.data(), half);
        }
        int covered = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::uint32_t v = c.at(x, y);
                ASSERT_TRUE(v == kBlack || v == once)
                    << k.name << ": pixel " << x << "," << y << " blended twice";
                covered += v == once;
                if (v == once) {
                    EXPECT_GE(x + 0.5f, k.min.x) << k.name;
                    EXPECT_LE(x + 0.5f, k.max.x) << k.name;
                    EXPECT_GE(y + 0.5f, k.min.y) << k.name;
                    EXPECT_LE(y + 0.5f, k.max.y) << k.name;
                }
            }
        EXPECT_GT(covered, 40) << k.name << ": and no gaps big enough to leave it empty";
    }
}

TEST(SoftFill, TheClipCutsRectanglesAndTriangles) {
    const std::uint32_t white = premultiplied(Color::white(), false);
    Canvas c(20, 20);
    c.t.clipX0 = 12;
    c.t.clipY0 = 12;
    c.t.clipX1 = 16;
    c.t.clipY1 = 16;
    fillRect(c.t, 10, 10, 20, 20, white);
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
    const int W = 64;
    Canvas c(W, 1);
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    auto mul = [](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t t = x * y + 128;
        return (t + (t >> 8)) >> 8;
    };
    for (const Color col :
         {Color{0.03f, 0.04f, 0.07f, 0.55f}, Color{0.9f, 0.5f, 0.1f, 0.94f}, Color{1, 1, 1, 0.01f}})
        for (int x0 = 0; x0 < 9; ++x0)
            for (int w = 1; w <= 40; ++w) {
                for (auto& p : c.px)
                    p = next() | 0xff000000u;
                const std::vector<std::uint32_t> before = c.px;
                const std::uint32_t s = premultiplied(col, false);
                fillRect(c.t, x0, 0, x0 + w, 1, s);
                const std::uint32_t ia = 255u - (s >> 24);
                for (int x = 0; x < W; ++x) {
                    std::uint32_t want = before[size_t(x)];
                    if (x >= x0 && x < x0 + w) {
                        want = 0;
                        for (int sh = 0; sh < 32; sh += 8)
                            want |= (((s >> sh) & 0xffu) + mul((before[size_t(x)] >> sh) & 0xffu, ia)) << sh;
                    }
                    ASSERT_EQ(c.px[size_t(x)], want) << "x " << x << ", start " << x0 << ", width " << w;
                }
            }
}

// An unscaled copy blends each texel over its pixel by the rounded rule (clear texels
// leave it, opaque ones replace it), at every width and start, inside the clip only.
TEST(SoftTexels, AWholePixelCopyBlendsEachTexelByTheRule) {
    const int W = 48;
    Canvas c(W, 3);
    c.t.clipX0 = 2;
    c.t.clipX1 = W - 3;
    std::uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto mul = [](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t t = x * y + 128;
        return (t + (t >> 8)) >> 8;
    };
    for (int w = 1; w <= 23; ++w)
        for (int dx = -3; dx < 9; ++dx) {
            Texels img;
            img.w = w;
            img.h = 1;
            img.px.assign(size_t(w + 2) * 3, 0);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t kind = next() % 4, a = kind == 0 ? 0 : (kind == 1 ? 255 : next() % 256);
                std::uint32_t v = a << 24;
                for (int sh = 0; sh < 24; sh += 8)
                    v |= (a == 0 ? 0 : next() % (a + 1)) << sh; // premultiplied: no channel above alpha
                img.px[size_t(w + 2) + size_t(x + 1)] = v;
            }
            for (auto& p : c.px)
                p = next() | 0xff000000u;
            const std::vector<std::uint32_t> before = c.px;
            blitTexels(c.t, img, 0, 0, w, 1, dx, 1, Op::Over);
            for (int x = 0; x < W; ++x) {
                std::uint32_t want = before[size_t(W + x)];
                if (x >= dx && x < dx + w && x >= c.t.clipX0 && x < c.t.clipX1) {
                    const std::uint32_t s = img.at(x - dx, 0), ia = 255u - (s >> 24), d = want;
                    want = 0;
                    for (int sh = 0; sh < 32; sh += 8)
                        want |= (((s >> sh) & 0xffu) + mul((d >> sh) & 0xffu, ia)) << sh;
                }
                ASSERT_EQ(c.px[size_t(W + x)], want) << "x " << x << ", start " << dx << ", width " << w;
            }
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(c.px[size_t(x)], before[size_t(x)]) << "the row above stays";
                ASSERT_EQ(c.px[size_t(2 * W + x)], before[size_t(2 * W + x)]) << "the row below stays";
            }
        }
}

TEST(SoftTexels, UprightUnscaledOnWholePixelsCopiesTheImage) {
    const Image img = imageOf(5, 3, [](int x, int y) {
        return Rgb{std::uint8_t(40 * x), std::uint8_t(70 * y), 9};
    });
    const Texels tx = tintedTexels(img, Color::white(), false);
    Canvas c(12, 8);
    drawTexels(c.t, tx, {4, 2}, {5, 0}, {0, 3}, Op::Over);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const bool inside = x >= 4 && x < 9 && y >= 2 && y < 5;
            if (!inside) {
                EXPECT_EQ(c.at(x, y), kBlack) << x << "," << y;
                continue;
            }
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
    const Case cases[] = {{{4.5f, 2}, 4, 8, 128}, {{4.25f, 2}, 4, 8, 191}, {{4.75f, 2}, 4, 8, 64}};
    for (const Case& k : cases) {
        Canvas c(14, 8);
        placeTexels(c.t, tx, k.at, Op::Over);
        EXPECT_NEAR(c.red(k.firstX, 3), k.edgeLevel, 2) << k.at.x;
        EXPECT_NEAR(c.red(k.lastX, 3), 255 - k.edgeLevel, 2) << k.at.x;
        EXPECT_EQ(c.red(k.firstX + 1, 3), 255) << k.at.x;
        EXPECT_EQ(c.at(k.firstX - 1, 3), kBlack) << k.at.x;
        EXPECT_EQ(c.at(k.lastX + 1, 3), kBlack) << k.at.x;
        // However it is shared, the ink adds up to the image's.
        int sum = 0;
        for (int x = 0; x < c.w; ++x)
            sum += c.red(x, 3);
        EXPECT_NEAR(sum, 4 * 255, 4) << k.at.x;
        // Drawn through the general path (a hair off unscaled) it looks the same.
        Canvas d(14, 8);
        drawTexels(d.t, tx, k.at, {4.0001f, 0}, {0, 4}, Op::Over);
        for (int x = 0; x < c.w; ++x)
            EXPECT_NEAR(d.red(x, 3), c.red(x, 3), 3) << k.at.x << " column " << x;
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
        EXPECT_GT(c.red(rx, ry), 200) << k.name;
        EXPECT_LT(c.green(rx, ry), 40) << k.name;
        EXPECT_GT(c.green(gx, gy), 200) << k.name;
        EXPECT_LT(c.red(gx, gy), 40) << k.name;
        EXPECT_EQ(c.at(2, 2), kBlack) << k.name << ": far outside";
    }
}

TEST(SoftTexels, AddSaturatesClipHoldsAndTintMultiplies) {
    const Image white = imageOf(6, 6, [](int, int) { return Rgb{255, 255, 255}; });
    Canvas c(12, 12);
    std::fill(c.px.begin(), c.px.end(), 0xff404040u);
    c.t.clipX1 = 6; // the left half only
    const Texels tinted = tintedTexels(white, Color{1, 0.5f, 0, 1}, false);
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
            drawTexels(ahead.t, tintedTexels(art, tint, false), k.o, k.ex, k.ey, k.op);
            drawTexels(asDrawn.t, white, k.o, k.ex, k.ey, k.op, premultiplied(tint, false));
            int changed = 0;
            for (int y = 0; y < ahead.h; ++y)
                for (int x = 0; x < ahead.w; ++x) {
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
    blitTexels(ahead.t, tintedTexels(art, tint, false), 2, 1, 5, 4, 3, 3, Op::Over);
    blitTexels(asDrawn.t, white, 2, 1, 5, 4, 3, 3, Op::Over, premultiplied(tint, false));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(asDrawn.channel(x, y, shift), ahead.channel(x, y, shift), 3) << x << "," << y;
    EXPECT_NE(asDrawn.at(5, 4), kBlack);
    EXPECT_EQ(asDrawn.at(2, 4), kBlack) << "left of the part";
}

TEST(SoftTexels, ChannelOrderFollowsTheTarget) {
    const Color red{1, 0, 0, 1}, halfBlue{0, 0, 1, 0.5f};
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
        EXPECT_LE(std::abs(q - n), std::max(1, n / 50)) << n;
        distinct += q != last;
        last = q;
    }
    EXPECT_LT(distinct, 400) << "a growing ring reuses its art for several sizes";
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
    const Color veils[] = {{0.03f, 0.04f, 0.07f, 0.55f}, {0.9f, 0.2f, 0.5f, 0.3f}, {0, 0, 0, 1}};
    std::uint32_t seed = 7;
    for (const Color& veilColour : veils)
        for (const Case& k : cases) {
            Canvas after(24, 20), folded(24, 20);
            // A bright, uneven backdrop, so that added art saturates in places.
            for (auto& p : after.px) {
                seed = seed * 1664525u + 1013904223u;
                p = 0xff000000u | ((seed >> 8) & 0x00ffffffu) | 0x00c0a000u;
            }
            const std::uint32_t veil = premultiplied(veilColour, false);
            // The veil drawn over what was there: the folded canvas starts from it.
            folded.px = after.px;
            fillRect(folded.t, 0, 0, folded.w, folded.h, veil);
            const std::vector<std::uint32_t> veiledBackdrop = folded.px;
            folded.t.veil = veil;
            for (Canvas* c : {&after, &folded}) {
                const std::uint32_t mod = premultiplied(k.tint, false);
                if (k.kind == Kind::Art) {
                    drawTexels(c->t, white, k.o, k.ex, k.ey, k.op, mod);
                } else if (k.kind == Kind::Rect) {
                    fillRect(c->t, int(k.o.x), int(k.o.y), int(k.o.x + k.ex.x), int(k.o.y + k.ey.y), mod);
                } else {
                    fillTriangle(c->t, k.o, k.o + k.ex, k.o + k.ey, mod);
                }
            }
            fillRect(after.t, 0, 0, after.w, after.h, veil);
            int changed = 0;
            for (size_t i = 0; i < after.px.size(); ++i)
                changed += after.px[i] != veiledBackdrop[i];
            if (veilColour.a < 1) { // an opaque veil hides it
                EXPECT_GT(changed, 20) << k.name << ", veil alpha " << veilColour.a << ": the draw shows";
            }
            for (int y = 0; y < after.h; ++y)
                for (int x = 0; x < after.w; ++x)
                    for (int shift : {0, 8, 16}) {
                        ASSERT_NEAR(folded.channel(x, y, shift), after.channel(x, y, shift), 3)
                            << k.name << ", veil alpha " << veilColour.a << ", pixel " << x << "," << y
                            << ", channel at bit " << shift;
                    }
        }
    // A black background cleared under a veil is the veil's colour alone.
    Canvas bare(4, 4);
    bare.t.veil = premultiplied(veils[0], false);
    fillRect(bare.t, 0, 0, bare.w, bare.h, kBlack);
    EXPECT_EQ(bare.at(2, 2), bare.t.veil | 0xff000000u);
}
