/*
 * Takes pictures of the drawn frame, plain or with a logo blended in, and can draw that logo in
 * code. Waking scales the logo and its padding to the screen and unpacks it into columns of float
 * colours. Each capture routine empties its own texture, waits for the end of the frame, then
 * stores the picture there; the logo version blends the prepared columns in first. A caller
 * therefore starts a routine and reads the texture once that routine has finished.
 */
#include "services/CaptureScreenshot.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Scene.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"

namespace vl {

CaptureScreenshot* CaptureScreenshot::instance = nullptr;

namespace {
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }
} // namespace

void CaptureScreenshot::awake() {
    // The first to wake while no instance is set becomes the shared one; a later one has its whole
    // game object destroyed.
    if (!instance)
        instance = this;
    else
        scene()->destroy(gameObject());

    const RenderWorld* world = RenderWorld::of(scene());
    const float referenceWidth = cs ? cs->referenceResolution.x : 1280.0f;
    const float screenWidth = world ? world->screenSize().x : referenceWidth;
    // On a 1920-pixel-wide screen with a 1280 reference the factor is 1.5, so a padding of 24
    // becomes 36. Without a render world the factor is 1.
    const float factor = screenWidth / referenceWidth;

    // These members are overwritten in place, so running this twice would scale them twice.
    paddingX = static_cast<int>(factor * float(paddingX));
    paddingY = static_cast<int>(factor * float(paddingY));
    iconTexture = ScaledTexture(iconTexture, static_cast<int>(factor * float(iconTexture.w)),
                                static_cast<int>(factor * float(iconTexture.h)), ScaleMode::Trilinear);

    // Rows from the bottom, each row left to right: pixel k = i + j * width.
    const int w = iconTexture.w, h = iconTexture.h;
    iconPixels.assign(static_cast<size_t>(std::max(w, 0)),
                      std::vector<Color>(static_cast<size_t>(std::max(h, 0))));
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // A logo without a fourth channel counts as fully opaque.
            const std::uint8_t* p = iconTexture.atFromBottom(i, j);
            const float a = iconTexture.channels == 4 ? p[3] / 255.0f : 1.0f;
            iconPixels[size_t(i)][size_t(j)] = Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, a};
        }
}

void CaptureScreenshot::onDestroy() {
    // A destroyed duplicate must not clear the pointer to the component still in use.
    if (instance == this) instance = nullptr;
}

Image CaptureScreenshot::GPUScale(const Image& src, int w, int h, ScaleMode mode) const {
    const RenderWorld* world = gameObject() ? RenderWorld::of(scene()) : nullptr;
    return scaleImage(world ? world->renderer() : nullptr, src, w, h, mode);
}

Image CaptureScreenshot::ScaledTexture(const Image& src, int w, int h, ScaleMode mode) const {
    // Nothing to scale gives a four-channel image of the requested size, with negative sides taken
    // as 0.
    if (src.empty() || w <= 0 || h <= 0) return Image(std::max(w, 0), std::max(h, 0), 4);
    Image target = GPUScale(src, w, h, mode);
    Image out(w, h, src.channels);
    // The copy does not check its destination, so the scaled image must hold no more bytes than w
    // * h at the source's channel count.
    std::copy(target.px.begin(), target.px.end(), out.px.begin());
    return out;
}

Image CaptureScreenshot::grabScreen() {
    if (RenderWorld* world = RenderWorld::of(scene())) return world->captureFrame();
    return Image(1280, 720, 3);
}

RoutineHandle CaptureScreenshot::TakeScreenshot() { return startRoutine(capture()); }
RoutineHandle CaptureScreenshot::TakeScreenshotWithLogo() { return startRoutine(captureWithLogo()); }

Routine CaptureScreenshot::capture() {
    screenshotTexture.clear();
    // The frame has to be drawn before it can be read back.
    co_await endOfFrame();
    screenshotTexture = grabScreen();
}

Routine CaptureScreenshot::captureWithLogo() {
    screenshotWithLogoTexture.clear();
    co_await endOfFrame();
    Image shot = grabScreen();
    for (size_t i = 0; i < iconPixels.size(); ++i) {
        const std::vector<Color>& column = iconPixels[i];
        for (size_t j = 0; j < column.size(); ++j) {
            const int x = static_cast<int>(i) + paddingX, y = static_cast<int>(j) + paddingY;
            // Parts of the logo that fall outside the frame are cropped.
            if (x < 0 || y < 0 || x >= shot.w || y >= shot.h) continue;
            std::uint8_t* q = shot.atFromBottom(x, y);
            const Color& p = column[j];
            const float a = clamp01(p.a);
            const float c[3] = {q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f};
            // Each channel moves from the frame's colour towards the logo's by the alpha: 0.2
            // under 1.0 at alpha 0.5 gives 0.6, stored as 153.
            q[0] = toByte(c[0] + (p.r - c[0]) * a);
            q[1] = toByte(c[1] + (p.g - c[1]) * a);
            q[2] = toByte(c[2] + (p.b - c[2]) * a);
        }
    }
    screenshotWithLogoTexture = std::move(shot);
}

// ---- The badge ------------------------------------------------------------------

namespace {
struct V {
    float x, y;
};
float sdSegment(V p, V a, V b) {
    V pa{p.x - a.x, p.y - a.y}, ba{b.x - a.x, b.y - a.y};
    // Clamping h makes a point beyond an end measure to that end. For a segment from (0,0) to
    // (2,0) and the point (3,0), 1.5 becomes 1 and the distance is 1. The ends must differ, or
    // this divides by zero.
    float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0f, 1.0f);
    float dx = pa.x - ba.x * h, dy = pa.y - ba.y * h;
    return std::sqrt(dx * dx + dy * dy);
}
// Shield: a rounded top and a point at the bottom (normalised, y down, centre 0).
float sdShield(V p) {
    float x = std::fabs(p.x), y = p.y;
    float top = std::max(x - 0.7f, -0.62f - y);
    // The lower part narrows to a point along a curve.
    float t = std::clamp((y + 0.1f) / 0.95f, 0.0f, 1.0f);
    // From y = -0.1 to y = 0.85 the half-width falls from 0.7 to 0 along a quarter ellipse, so it
    // joins the straight sides without a step.
    float half = 0.7f * std::sqrt(std::max(0.0f, 1.0f - t * t));
    float low = y > -0.1f ? std::max(x - half, y - 0.85f) : top;
    return y > -0.1f ? low * 0.8f : top;
}
// Lays a colour over a pixel whose alpha is not premultiplied. Dividing by the combined alpha
// keeps soft edges from darkening: over an empty pixel the colour stays as given and only the
// alpha is a.
void blend(std::uint8_t* px, float r, float g, float b, float a) {
    float da = px[3] / 255.0f;
    float oa = a + da * (1 - a);
    if (oa <= 0) return;
    auto mix = [&](int k, float c) { return (c * a + px[k] / 255.0f * da * (1 - a)) / oa; };
    float nr = mix(0, r), ng = mix(1, g), nb = mix(2, b);
    px[0] = toByte(nr);
    px[1] = toByte(ng);
    px[2] = toByte(nb);
    px[3] = toByte(oa);
}
} // namespace

Image CaptureScreenshot::drawLogo(int w, int h) {
    Image img(w, h, 4);
    const float s = float(std::min(w, h)) * 0.5f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The shorter side spans -1 to 1 whatever the image size, and sampling is at pixel
            // centres.
            V p{((x + 0.5f) - w * 0.5f) / s, ((y + 0.5f) - h * 0.5f) / s};
            std::uint8_t* q = img.at(x, y);
            const float px = 1.0f / s;
            // Distances are negative inside a shape. Coverage is 0.5 on the edge and reaches 1
            // half a pixel inside and 0 half a pixel outside.
            auto cov = [&](float d) { return std::clamp(0.5f - d / px, 0.0f, 1.0f); };
            // Shield with a rim.
            float ds = sdShield(p);
            blend(q, 0.10f, 0.14f, 0.22f, cov(ds));
            // Adding to a distance shrinks the shape, which leaves the dark layer below showing as
            // the rim; subtracting, as further down, grows it into an outline.
            blend(q, 0.27f, 0.52f, 0.95f, cov(ds + 0.09f));
            blend(q, 0.18f, 0.36f, 0.78f, cov(std::max(ds + 0.09f, -p.x)) * 0.6f);
            // The lance across it, tip up-right, with a vamplate.
            V a{-0.78f, 0.78f}, b{0.82f, -0.82f};
            float along = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / 3.2f; // 0..1
            // The squared length from a to b is 5.12, so along passes 1 at 62.5% of the way. The
            // half-width falls from 0.11 at a to 0.02 there, then stays 0.02 to the tip.
            float width = 0.02f + 0.09f * (1 - std::clamp(along, 0.0f, 1.0f));
            float dl = sdSegment(p, a, b) - width;
            blend(q, 0.08f, 0.08f, 0.12f, cov(dl - 0.05f));
            blend(q, 1.0f, 0.80f, 0.26f, cov(dl));
            // The maximum intersects two shapes: only the part of the lance where along exceeds
            // about 0.72 gets the pale colour.
            blend(q, 1.0f, 0.97f, 0.85f, cov(std::max(dl, 0.72f - along)));
            V g{-0.42f, 0.42f};
            float dg = std::sqrt((p.x - g.x) * (p.x - g.x) + (p.y - g.y) * (p.y - g.y)) - 0.17f;
            blend(q, 0.08f, 0.08f, 0.12f, cov(dg - 0.05f));
            blend(q, 0.93f, 0.36f, 0.24f, cov(dg));
        }
    return img;
}

} // namespace vl
