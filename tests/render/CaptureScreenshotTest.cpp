// Screen captures with and without the logo, on screens as wide as the reference
// and twice as wide.

#include <gtest/gtest.h>

#include "platform/engine/Scene.h"
#include "platform/render/RenderWorld.h"
#include "platform/render/Window.h"
#include "platform/ui/UI.h"
#include "services/CaptureScreenshot.h"

using namespace vl;

namespace {

// Logo size and padding in pixels on a 1280-wide screen; at 2560 the tests expect each of them
// doubled.
constexpr int LOGO_W = 40, LOGO_H = 20, PAD = 10;

// One colour throughout, so the tests can check any logo pixel, scaled or not, without knowing
// which source pixel it came from.
Image solidLogo(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Image img(LOGO_W, LOGO_H, 4);
    for (int y = 0; y < LOGO_H; ++y)
        for (int x = 0; x < LOGO_W; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        }
    return img;
}

// A window of the given width (16:9), a flat scene and the capture component.
struct Rig {
    // Declaration order matters: world is built from scene and window.renderer(), so both must be
    // declared, and thus constructed, before it.
    Window window;
    Scene scene;
    RenderWorld world;
    CaptureScreenshot* cap = nullptr;
    Rig(int width, Image logo)
        : window(WindowConfig{
              .title = "t", .width = width, .height = width * 9 / 16, .software = true, .hidden = true}),
          world(scene, window.renderer()) {
        world.showGrid = false;
        scene.createObject("cam")->addComponent<Camera>();
        auto* canvas = scene.createObject("canvas")->addComponent<Canvas>();
        auto* o = scene.createObject("capture");
        cap = o->addComponent<CaptureScreenshot>();
        cap->cs = canvas;
        // The logo and padding must be in place before scene.load(), since the tests read the
        // scaled padding and iconPixels straight after construction, without a step.
        cap->iconTexture = std::move(logo);
        cap->paddingX = PAD;
        cap->paddingY = PAD;
        scene.load();
    }
    // The static pointer would outlive this rig. Tests build several rigs in turn, and a component
    // that finds another instance registered has its object removed.
    ~Rig() { CaptureScreenshot::instance = nullptr; }
    // Both captures are requested before a single step so that they show the same frame and can be
    // compared pixel by pixel.
    void shoot() {
        cap->TakeScreenshot();
        cap->TakeScreenshotWithLogo();
        scene.step(1.0f / 60);
    }
};

const std::uint8_t* bottomUp(const Image& img, int x, int y) { return img.atFromBottom(x, y); }

} // namespace

TEST(CaptureScreenshot, LogoBlendsByItsAlpha) {
    struct Row {
        const char* name;
        std::uint8_t alpha;
    };
    const Row rows[] = {{"transparent", 0}, {"half", 128}, {"opaque", 255}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(1280, solidLogo(250, 10, 20, row.alpha));
        EXPECT_TRUE(rig.cap->ScreenshotTexture().empty()) << "empty before the first capture";
        rig.shoot();
        const Image& plain = rig.cap->ScreenshotTexture();
        const Image& logo = rig.cap->ScreenshotWithLogoTexture();
        ASSERT_EQ(plain.w, 1280);
        ASSERT_EQ(plain.h, 720);
        ASSERT_EQ(logo.w, 1280);
        ASSERT_EQ(plain.channels, 3);
        const float a = row.alpha / 255.0f;
        // Counted from the bottom left, the logo covers x 10..49 and y 10..29: these are its two
        // opposite corners and a point inside.
        for (auto [x, y] :
             {std::pair{PAD, PAD}, std::pair{PAD + LOGO_W - 1, PAD + LOGO_H - 1}, std::pair{30, 20}}) {
            const std::uint8_t* c = bottomUp(plain, x, y);
            const std::uint8_t* p = bottomUp(logo, x, y);
            const std::uint8_t want[3] = {250, 10, 20};
            // Plain linear blend over the capture without logo. With alpha 128, a is about 0.502,
            // so a background of 50 under 250 gives about 150.4, and 150 or 151 passes.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], c[k] + (want[k] - c[k]) * a, 1.01) << x << "," << y;
        }
        // Outside the logo the two captures agree.
        for (auto [x, y] : {std::pair{PAD - 1, PAD}, std::pair{PAD, PAD - 1},
                            std::pair{PAD + LOGO_W, PAD + 5}, std::pair{PAD + 5, PAD + LOGO_H}}) {
            // The points lie one pixel left of, below, right of and above the logo, so an offset
            // or size wrong by one shows up. No blending happens here, hence exact equality.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(bottomUp(logo, x, y)[k], bottomUp(plain, x, y)[k]) << x << "," << y;
        }
        if (row.alpha == 0) {
            EXPECT_EQ(logo.px, plain.px) << "a transparent logo changes nothing";
        }
    }
}

TEST(CaptureScreenshot, LogoAndPaddingScaleWithScreenWidth) {
    Rig rig(2560, solidLogo(250, 10, 20, 255));
    EXPECT_EQ(rig.cap->paddingX, 2 * PAD);
    EXPECT_EQ(rig.cap->paddingY, 2 * PAD);
    // The outer index is the column, so the outer size is the width (80) and the inner one the
    // height (40).
    ASSERT_EQ(rig.cap->iconPixels.size(), size_t(2 * LOGO_W));
    ASSERT_EQ(rig.cap->iconPixels[0].size(), size_t(2 * LOGO_H));
    rig.shoot();
    const Image& img = rig.cap->ScreenshotWithLogoTexture();
    ASSERT_EQ(img.w, 2560);
    // Exact values work because the logo is opaque. It should fill x 20..99 and y 20..59, so x =
    // 100 and y = 60 are already outside.
    auto isLogo = [&](int x, int y) { return bottomUp(img, x, y)[0] == 250 && bottomUp(img, x, y)[1] == 10; };
    EXPECT_TRUE(isLogo(2 * PAD, 2 * PAD));
    EXPECT_TRUE(isLogo(2 * PAD + 2 * LOGO_W - 1, 2 * PAD + 2 * LOGO_H - 1));
    EXPECT_FALSE(isLogo(2 * PAD - 1, 2 * PAD));
    EXPECT_FALSE(isLogo(2 * PAD + 2 * LOGO_W, 2 * PAD));
    EXPECT_FALSE(isLogo(2 * PAD, 2 * PAD + 2 * LOGO_H));
}

TEST(CaptureScreenshot, IconPixelsAreColumnsCountedFromTheBottom) {
    Image logo = solidLogo(0, 0, 0, 255);
    // Image rows run from the top, so row 19 is the bottom one and must turn up as
    // iconPixels[3][0].
    logo.at(3, LOGO_H - 1)[0] = 255; // bottom row on screen, column 3
    logo.at(0, 0)[1] = 255;          // top row, column 0
    Rig rig(1280, std::move(logo));
    EXPECT_FLOAT_EQ(rig.cap->iconPixels[3][0].r, 1.0f);
    EXPECT_FLOAT_EQ(rig.cap->iconPixels[0][LOGO_H - 1].g, 1.0f);
    // Without the vertical flip, the green of the top row would land here.
    EXPECT_FLOAT_EQ(rig.cap->iconPixels[0][0].g, 0.0f);
}

TEST(CaptureScreenshot, ASecondInstanceRemovesItsObject) {
    Rig rig(1280, solidLogo(1, 2, 3, 255));
    EXPECT_EQ(CaptureScreenshot::instance, rig.cap);
    auto* other = rig.scene.createObject("second");
    other->addComponent<CaptureScreenshot>();
    // The removal is checked only after a step, and by object name: the whole object must go, not
    // just the component.
    rig.scene.step(1.0f / 60);
    EXPECT_EQ(rig.scene.find("second"), nullptr);
    EXPECT_EQ(CaptureScreenshot::instance, rig.cap);
}

TEST(CaptureScreenshot, DrawnLogoIsAnOpaqueBadgeOnATransparentGround) {
    Image logo = CaptureScreenshot::drawLogo(128, 128);
    ASSERT_EQ(logo.channels, 4);
    EXPECT_EQ(logo.at(0, 0)[3], 0) << "corners are clear";
    EXPECT_EQ(logo.at(64, 64)[3], 255) << "the middle is solid";
}
