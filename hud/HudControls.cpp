/*
 * Records how the control rects were built, then lays them out from that record, as it stands or
 * mirrored. Working from built_ and not from the current layout keeps repeated choices from adding
 * up.
 */
#include "hud/HudControls.h"

#include "platform/ui/UI.h"

namespace vl {

void HudControls::remapReferences(const ReferenceMap& m) {
    m(joystick);
    m(zone);
    m(base);
    m(stick);
    m(boostButton);
    m(boostBar);
}

// The order here is also the order of built_.
RectLayout* HudControls::rect(int i) const {
    RectLayout* const rects[RECTS] = {zone, base, stick, boostButton, boostBar};
    return rects[i];
}

void HudControls::awake() {
    for (int i = 0; i < RECTS; ++i) {
        if (RectLayout* r = rect(i)) built_[i] = {r->anchorMin, r->anchorMax, r->pivot, r->anchoredPosition};
    }
    taken_ = true;
}

void HudControls::applyControls(ControlChoice choice) {
    if (!taken_) awake();
    current_ = choice;
    for (int i = 0; i < RECTS; ++i) {
        RectLayout* r = rect(i);
        if (!r) continue;
        const Placement& p = built_[i];
        if (choice.leftHanded) {
            // Mirrored about the screen's vertical middle.
            r->anchorMin = {1 - p.anchorMax.x, p.anchorMin.y};
            // Minimum and maximum trade places in the flip, so that minimum stays the smaller: 0
            // to 0.4 becomes 0.6 to 1.
            r->anchorMax = {1 - p.anchorMin.x, p.anchorMax.y};
            r->pivot = {1 - p.pivot.x, p.pivot.y};
            r->anchoredPosition = {-p.position.x, p.position.y};
        } else {
            r->anchorMin = p.anchorMin;
            r->anchorMax = p.anchorMax;
            r->pivot = p.pivot;
            r->anchoredPosition = p.position;
        }
    }
    if (joystick) {
        joystick->floating = !choice.fixedJoystick;
        // Comes after the rects have moved, so that the rest position belongs to the new layout.
        joystick->rememberRest();
        joystick->reset();
    }
}

} // namespace vl
