#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// Makes a menu button pulse while it is shown: its scale grows to `maxScale` and
// shrinks back to the element's own scale at `speed` per second, x and y together.
// Every showing starts a fresh cycle from (1, 1, 1) upward.
class ButtonAnim : public Behaviour<ButtonAnim> {
public:
    float speed = 0.2f;
    float maxScale = 1.1f;
    float minScale = 1; // taken from the element's own x scale before the first frame
    bool isActive = false;
    bool isRising = false;
    Vec3 tempScale{1, 1, 1};

    void start() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
};

} // namespace vl
