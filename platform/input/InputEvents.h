#pragma once

// What the SDL adapter tells the UI: pointer events of every finger and the mouse,
// and text editing. Implemented by the UI toolkit's UISystem, which stands on input.

#include <cstdint>
#include <string_view>

#include "platform/engine/Math.h"

namespace vl {

enum class EditKey { Backspace, Delete, Left, Right, Home, End, Enter, Escape };

class UIEventSink {
public:
    static constexpr std::int64_t MOUSE_POINTER = -1;
    virtual ~UIEventSink() = default;
    // Pointer ids: MOUSE_POINTER for the mouse, the finger id for touches.
    virtual void pointerDown(std::int64_t id, Vec2 pixels) = 0;
    virtual void pointerMove(std::int64_t id, Vec2 pixels) = 0;
    virtual void pointerUp(std::int64_t id, Vec2 pixels) = 0;
    // Every pointer let go without acting (focus lost).
    virtual void cancelPointers() = 0;
    // A text field has the keyboard: keys are for it, not for the game.
    [[nodiscard]] virtual bool wantsKeyboard() const = 0;
    virtual void textInput(std::string_view utf8) = 0;
    virtual void editKey(EditKey key) = 0;
};

} // namespace vl
