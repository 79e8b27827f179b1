#pragma once

// Contract of the user-interface toolkit. UI elements are components on scene
// objects under a Canvas; each element object carries a RectLayout.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0; // screen pixels, y down
    [[nodiscard]] bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

// Scales reference-resolution units to the screen (match between width and height).
class Canvas : public Behaviour<Canvas> {
public:
    Vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;
    [[nodiscard]] float scaleFactor(Vec2 screenPixels) const;
};

// Anchors and pivot in 0..1 of the parent rect (y up, as in reference units),
// anchored position and size in reference units.
class RectLayout : public Behaviour<RectLayout> {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    // Screen rectangle from the last layout pass.
    Rect screenRect;
};

class UIImage : public Behaviour<UIImage> {
public:
    enum class Style { RoundedRect, Circle, Pill, Ring, Icon };
    Style style = Style::RoundedRect;
    Color color = Color::white();
    float fillAmount = 1;  // horizontal fill from the left, clamped to 0..1
    float cornerRadius = 12;
    bool raycastTarget = true;
};

class UIText : public Behaviour<UIText> {
public:
    enum class Align { Left, Center, Right };
    std::string text;
    Color color = Color::white();
    float fontSize = 28; // reference units
    bool bold = false;
    Align align = Align::Left;
    bool outline = false;
};

// Receives pointer down and up on its element.
class PointerListener {
public:
    virtual ~PointerListener() = default;
    virtual void onPointerDown() {}
    virtual void onPointerUp() {}
};

class Button : public Behaviour<Button> {
public:
    bool interactable = true;
    void addListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
    void click(); // runs the listeners, as a release over the button does
    bool pressed = false; // pointer held on it (for the press look)

private:
    std::vector<std::function<void()>> listeners_;
};

class InputField : public Behaviour<InputField> {
public:
    std::string placeholder;
    int characterLimit = 0; // in characters (UTF-8 code points); 0 = none
    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(std::string_view text); // cut to the limit, invalid UTF-8 dropped
    bool focused = false;
    size_t caret = 0; // in code points

private:
    std::string text_;
};

class EventSystem : public Behaviour<EventSystem> {
public:
    int pixelDragThreshold = 10;
    static EventSystem* current;
    void awake() override;
    void onDestroy() override;
};

// On-screen joystick: answers the axes "Horizontal" and "Vertical" while registered.
// Its first child is the base, its second child the stick.
class Joystick : public Behaviour<Joystick> {
public:
    float horizontal = 0, vertical = 0;
    float handleRange = 1; // stick travel in base radii
    // Puts stick and base back at their initial places and zeroes the axes.
    void reset();
    void setAxisValues(float h, float v) {
        horizontal = h;
        vertical = v;
    }
};

// On-screen boost button: answers the button "Fire3" while registered.
class BoostButtonControl : public Behaviour<BoostButtonControl> {
public:
    bool pressed = false;
};

} // namespace vl
