#pragma once

// Screenshots for sharing: a plain copy of the drawn frame, or one with the game's
// logo blended into its bottom-left corner. The logo and its padding are given in
// reference pixels and scaled once, at creation, by screen width / reference width.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/Capture.h"
#include "platform/render/Image.h"

namespace vl {

class Canvas;

class CaptureScreenshot : public Behaviour<CaptureScreenshot> {
public:
    static CaptureScreenshot* instance;

    Canvas* cs = nullptr; // gives the reference resolution
    Image iconTexture;    // the logo (RGBA); after awake, scaled to the screen
    int paddingX = 24;    // reference pixels from the left (after awake: screen pixels)
    int paddingY = 24;    // reference pixels from the bottom (after awake: screen pixels)
    // iconPixels[i][j]: the scaled logo's pixel in column i, row j counted from the bottom.
    std::vector<std::vector<Color>> iconPixels;

    Image screenshotTexture;         // RGB, screen-sized; empty until the first capture
    Image screenshotWithLogoTexture; // RGB, screen-sized; empty until the first capture
    [[nodiscard]] const Image& ScreenshotTexture() const { return screenshotTexture; }
    [[nodiscard]] const Image& ScreenshotWithLogoTexture() const { return screenshotWithLogoTexture; }

    // Start the capture routines (they finish once the frame has been drawn).
    RoutineHandle TakeScreenshot();
    RoutineHandle TakeScreenshotWithLogo();

    // src scaled to w x h: GPUScale draws it into a render target of that size,
    // ScaledTexture reads that target back into a new image.
    [[nodiscard]] Image ScaledTexture(const Image& src, int w, int h, ScaleMode mode) const;
    [[nodiscard]] Image GPUScale(const Image& src, int w, int h, ScaleMode mode) const;

    // The "Vorlance" badge drawn in code: a lance over a shield (RGBA).
    static Image drawLogo(int w, int h);

    void awake() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& map) override { map(cs); }

private:
    Routine capture();
    Routine captureWithLogo();
    [[nodiscard]] Image grabScreen();
};

} // namespace vl
