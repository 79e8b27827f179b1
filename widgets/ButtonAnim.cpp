#include "widgets/ButtonAnim.h"

#include "platform/engine/GameObject.h"

namespace vl {

void ButtonAnim::start() { minScale = gameObject()->localScale().x; }

void ButtonAnim::onEnable() {
    isActive = true;
    isRising = true;
}

void ButtonAnim::onDisable() {
    isActive = false;
    tempScale = Vec3{1, 1, 1};
    gameObject()->setLocalScale(tempScale);
    isRising = true;
}

void ButtonAnim::update() {
    if (!isActive) return;
    const float step = speed * deltaTime();
    // One direction a frame: the frame that turns the pulse leaves the scale where it is,
    // and a limit may be passed by up to one step before the turn.
    if (isRising) {
        if (tempScale.x < maxScale) {
            tempScale.x += step;
            tempScale.y = tempScale.x;
        } else {
            isRising = false;
        }
    } else {
        if (tempScale.x > minScale) {
            tempScale.x -= step;
            tempScale.y = tempScale.x;
        } else {
            isRising = true;
        }
    }
    gameObject()->setLocalScale(tempScale);
}

} // namespace vl
