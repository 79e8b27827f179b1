// Draws the web page's app icon from the game's own art (the knight: shadow, lance,
// head, highlight and crown, as the arena shows them) on the arena's backdrop:
//   vorlance-web-icon SIZE OUT.png
// The page's icons (web/icons/) are this program's output, checked by a test.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/render/Capture.h"
#include "platform/render/ShapeArt.h"

namespace {

using vl::ArtId;
using vl::Image;

struct Rgb {
    float r, g, b;
};

// Bilinear read of straight-alpha RGBA at (u, v) in pixels; outside is clear.
void sample(const Image& a, float u, float v, float out[4]) {
    const int x0 = static_cast<int>(std::floor(u - 0.5f)), y0 = static_cast<int>(std::floor(v - 0.5f));
    const float fx = u - 0.5f - x0, fy = v - 0.5f - y0;
    for (int k = 0; k < 4; ++k)
        out[k] = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const int x = x0 + dx, y = y0 + dy;
            if (x < 0 || y < 0 || x >= a.w || y >= a.h) continue;
            const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const std::uint8_t* p = a.at(x, y);
            const float al = p[3] / 255.0f * w;
            for (int k = 0; k < 3; ++k)
                out[k] += p[k] / 255.0f * al; // premultiplied while summed
            out[3] += al;
        }
}

// One piece of art, w x h in icon pixels, centred at (cx, cy), turned by angle
// (radians, counter-clockwise on screen), tinted, laid over the icon.
void draw(Image& icon, ArtId id, float cx, float cy, float w, float h, float angle, Rgb tint,
          float alpha = 1) {
    const Image art =
        vl::rasteriseArt(id, std::max(2, int(std::lround(w))), std::max(2, int(std::lround(h))));
    const float c = std::cos(angle), s = std::sin(angle);
    const float reach = std::hypot(w, h) / 2 + 2;
    const int x0 = std::max(0, int(cx - reach)), x1 = std::min(icon.w - 1, int(cx + reach));
    const int y0 = std::max(0, int(cy - reach)), y1 = std::min(icon.h - 1, int(cy + reach));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            // Screen y grows downwards: a counter-clockwise turn on screen.
            const float lx = c * dx - s * dy, ly = s * dx + c * dy;
            float p[4];
            sample(art, (lx / w + 0.5f) * art.w, (ly / h + 0.5f) * art.h, p);
            const float a = p[3] * alpha;
            if (a <= 0) continue;
            std::uint8_t* d = icon.at(x, y);
            const float t[3] = {tint.r, tint.g, tint.b};
            for (int k = 0; k < 3; ++k) {
                const float src = p[3] > 0 ? p[k] / p[3] * t[k] : 0;
                d[k] = static_cast<std::uint8_t>(
                    std::lround(std::clamp(src * a + d[k] / 255.0f * (1 - a), 0.0f, 1.0f) * 255));
            }
        }
}

Image drawIcon(int size) {
    Image icon(size, size, 3);
    const float n = static_cast<float>(size);
    // The arena's backdrop, full bleed, so a launcher's mask may cut any shape from it.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* d = icon.at(x, y);
            const float r =
                std::hypot(x + 0.5f - n / 2, y + 0.5f - n / 2) / n; // a faint glow behind the knight
            const float g = std::clamp(1.0f - r * 1.6f, 0.0f, 1.0f) * 18;
            d[0] = static_cast<std::uint8_t>(0x1B + g * 0.6f);
            d[1] = static_cast<std::uint8_t>(0x23 + g * 0.8f);
            d[2] = static_cast<std::uint8_t>(0x30 + g);
        }
    const Rgb white{1, 1, 1}, body{0xE6 / 255.0f, 0x9F / 255.0f, 0x00 / 255.0f}, crown{1, 0.84f, 0.2f};
    // The knight sits within the middle 80% of the icon, which every launcher's mask keeps.
    const float head = 0.19f * n, hx = 0.44f * n, hy = 0.58f * n;
    const float tilt = -3.14159265f * 0.75f; // the lance's tip (the art's -x end) to the upper right
    draw(icon, ArtId::Shadow, hx + 0.03f * n, hy + 0.05f * n, head * 2.3f, head * 2.1f, 0, white, 0.45f);
    draw(icon, ArtId::Glow, hx + 0.17f * n, hy - 0.17f * n, 0.62f * n, 0.22f * n, tilt, body, 0.55f);
    draw(icon, ArtId::LanceShaft, hx + 0.17f * n, hy - 0.17f * n, 0.56f * n, 0.2f * n, tilt, body);
    draw(icon, ArtId::Disc, hx, hy, head * 2, head * 2, 0, body);
    draw(icon, ArtId::Highlight, hx - head * 0.35f, hy - head * 0.35f, head * 0.9f, head * 0.9f, 0, white,
         0.8f);
    const float crownW = head * 1.3f;
    draw(icon, ArtId::Crown, hx, hy - head * 1.05f, crownW, crownW / vl::artAspect(ArtId::Crown), 0, crown);
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vorlance-web-icon SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 2048) {
        std::fprintf(stderr, "vorlance-web-icon: SIZE is 16 to 2048 pixels, not \"%s\"\n", argv[1]);
        return 2;
    }
    if (!vl::savePng(drawIcon(size), argv[2])) {
        std::fprintf(stderr, "vorlance-web-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
