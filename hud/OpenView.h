#pragma once

#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/UI.h"

namespace vl {

class Camera;
class Canvas;

// Keeps the player's knight in the middle of the largest part of the screen that the
// HUD's panels leave open, easing the camera's place on the screen there (no jump) while
// the match's screen shows, and back to the middle once it goes. Presentation only: the
// camera's place in the world, and so what the match counts as seen, stay as they were.
class OpenView : public Behaviour<OpenView> {
public:
    static constexpr int MAX_PANELS = 8;
    Camera* camera = nullptr;
    Canvas* canvas = nullptr;
    GameObject* matchScreen = nullptr; // the panels count while it shows
    std::array<RectLayout*, MAX_PANELS> panels{};
    float rate = 3.0f;      // per second: how fast the knight's place on the screen settles
    float maxOffset = 0.2f; // of the screen's size each way from its middle
    // Rectangles within this share of the largest count as large: the one nearest the
    // middle of the screen is taken, so that a small change of a panel moves nothing.
    float nearlyAsLarge = 0.9f;

    void lateUpdate() override;
    void remapReferences(const ReferenceMap& m) override;

    // The middle of the largest rectangle of `area` that none of the rects covers (screen
    // pixels, y down); ties go to the one nearest the area's middle.
    [[nodiscard]] static Vec2 openCentre(const Rect& area, const Rect* rects, int count, float nearlyAsLarge);

private:
    std::array<Rect, MAX_PANELS> last_{};
    int lastCount_ = -1;
    Vec2 lastScreen_{0, 0};
    Vec2 target_{0.5f, 0.5f};
};

} // namespace vl
