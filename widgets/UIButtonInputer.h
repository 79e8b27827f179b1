#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/UI.h"

namespace vl {

// Tells whether the pointer is held on its element: set by a press on it, cleared by
// the release that follows (wherever the pointer is let go).
class UIButtonInputer : public Behaviour<UIButtonInputer>, public PointerListener {
public:
    bool isPressed = false;

    void onPointerDown() override { isPressed = true; }
    void onPointerUp() override { isPressed = false; }
};

} // namespace vl
