#pragma once

// Contract of the user-interface toolkit. UI elements are components on scene
// objects under a Canvas; each element object carries a RectLayout (an object
// without one fills its parent and is never hit). The UISystem (UISystem.h) lays
// out, draws and routes pointers; only active objects are drawn or get input.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/input/InputControls.h"
#include "platform/render/Image.h"
#include "platform/render/Render.h"

namespace vl {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0; // screen pixels, y down
    [[nodiscard]] bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    [[nodiscard]] Vec2 centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// Pixels at a screen's edges that the display keeps for itself (a notch, rounded
// corners, a home bar).
struct Insets {
    float top = 0, right = 0, bottom = 0, left = 0;
};

// Scales reference-resolution units to the screen (match between width and height):
// scale = 2^lerp(log2(screen.w / ref.w), log2(screen.h / ref.h), match). With the
// areas set it scales instead so that the area for the screen's shape (sideways when
// wider than tall, else upright) just fits the screen's safe part.
class Canvas : public Behaviour<Canvas> {
public:
    Canvas();
    Canvas(const Canvas& o);
    ~Canvas() override;
    Vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;
    Vec2 sidewaysArea{0, 0}; // reference units; zero: the match above
    Vec2 uprightArea{0, 0};
    Insets safeInsets; // screen pixels
    int sortingOrder = 0;
    [[nodiscard]] float scaleFactor(Vec2 screenPixels) const;
    [[nodiscard]] static bool upright(Vec2 screenPixels) { return screenPixels.y > screenPixels.x; }
    // The screen less the safe-area insets (never less than nothing).
    [[nodiscard]] Rect safeRect(Vec2 screenPixels) const;
    void onEnable() override;
    void onDisable() override;
    [[nodiscard]] std::uint64_t serial() const { return serial_; }
    static const std::vector<Canvas*>& listed();

private:
    void unlist();
    std::uint64_t serial_;
};

// Anchors and pivot in 0..1 of the parent rect (y up, as in reference units),
// anchored position and size in reference units.
class RectLayout final : public Behaviour<RectLayout> {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    // Placed in the canvas's safe part of the screen rather than in its parent.
    bool inSafeArea = false;
    // Screen rectangle from the last layout pass.
    Rect screenRect;

    // Resolves the rect inside a parent rect at a canvas scale (pixels per
    // reference unit), remembering both for the calls below.
    Rect resolve(const Rect& parent, float scale);
    // Where the pivot is on screen, and moving it there (sets anchoredPosition).
    [[nodiscard]] Vec2 pivotScreenPosition() const;
    void setPivotScreenPosition(Vec2 p);
    [[nodiscard]] float scale() const { return scale_; }
    [[nodiscard]] const Rect& parentRect() const { return parent_; }

    void onDisable() override;
    void onDestroy() override;

private:
    Rect parent_;
    float scale_ = 1;
};

// An element's two placements: the one for a screen held sideways (or a desktop
// window) and the one for a screen held upright. The UI system puts in the one that
// fits before it lays the element out, when the screen turns; a move made since the
// last turn (a slide) is carried over to the other placement.
class UprightLayout final : public Behaviour<UprightLayout> {
public:
    struct Placement {
        Vec2 anchorMin{0.5f, 0.5f};
        Vec2 anchorMax{0.5f, 0.5f};
        Vec2 pivot{0.5f, 0.5f};
        Vec2 anchoredPosition{0, 0};
        Vec2 sizeDelta{100, 100};
    };
    Placement sideways; // as built
    Placement upright;
    void apply(RectLayout& layout, bool upright);
    [[nodiscard]] bool applied() const { return upright_; }

private:
    bool upright_ = false;
};

class UIImage final : public Behaviour<UIImage> {
public:
    enum class Style { RoundedRect, Circle, Pill, Ring, Icon, Picture };
    Style style = Style::RoundedRect;
    Color color = Color::white();
    float fillAmount = 1;    // horizontal fill from the left, clamped to 0..1
    float cornerRadius = 12; // reference units (RoundedRect)
    bool raycastTarget = true;
    Shape icon = Shape::Dot; // drawn by the Icon style, fitted in the rect
    Vec2 iconAxis{1, 0};     // the icon's own x axis on the screen (a unit vector, y down): turns it
    bool shadow = false;     // soft drop shadow under the shape
    // Drawn by the Picture style over the whole rect, tinted by the colour: an image
    // made at run time (a promoted app's icon). Shared, so a copy keeps it alive.
    std::shared_ptr<const Image> picture;
};

class UIText final : public Behaviour<UIText> {
public:
    enum class Align { Left, Center, Right };
    std::string text;
    Color color = Color::white();
    float fontSize = 28; // reference units
    bool bold = false;
    Align align = Align::Left;
    bool outline = false;
    bool wrap = false; // broken at spaces into lines that fit the rect's width

    // The lines of a wrapped text as last broken, kept while the text, size and width
    // hold (measuring text allocates inside the font library).
    struct Wrapped {
        std::size_t hash = 0;
        float px = 0, width = -1;
        int count = 0;
        std::uint32_t start[4] = {}, length[4] = {};
    };
    Wrapped wrapped;
    // Drawn smaller where it would run past its rect (a caption on its button), keeping
    // clear of a pill's round ends.
    bool shrinkToFit = false;
    // Shrunk by drawing what was rasterised at the full size smaller, measured from the
    // pieces drawn: a text that changes all match long (its pieces rasterised ahead at
    // that size) then fits without rasterising or allocating anything new.
    bool fitByScaling = false;
    // Every text the label may come to show, rasterised when it is first drawn, so a
    // change among them later draws from the cache.
    std::vector<std::string> alternatives;
    float preparedPx = 0;
    // The last fit worked out (the text, its size and the room it had, in reference
    // units, so a pulse or a press does not count), so a frame measures nothing while
    // they hold.
    struct Fit {
        std::size_t textHash = 0;
        float fontSize = 0;
        long room = 0; // half units
        float factor = 1;
    } fit;
};

// Receives pointer down and up on its element (the nearest element up the
// hierarchy from the one hit that has a listener or a control).
class PointerListener {
public:
    virtual ~PointerListener() = default;
    virtual void onPointerDown() {}
    virtual void onPointerUp() {}
};

// Acts on release over it; while held its element is drawn slightly smaller and
// darker.
class Button final : public Behaviour<Button> {
public:
    bool interactable = true;
    void addListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
    void removeAllListeners() { listeners_.clear(); }
    // Raised after any button's listeners have run: the press sound of every button.
    static Event<> OnClicked;
    // Raised before the listeners of a click that no other click is running: a record
    // of the match keeps the presses that came from outside it.
    static Event<Button&> OnPressing;
    void click();         // runs the listeners, as a release over the button does
    bool pressed = false; // pointer held on it (for the press look)
    void onDisable() override;
    void onDestroy() override;

private:
    std::vector<std::function<void()>> listeners_;
};

class InputField final : public Behaviour<InputField> {
public:
    std::string placeholder;
    int characterLimit = 0; // in characters (UTF-8 code points); 0 = none
    float fontSize = 28;    // reference units
    bool bold = false;
    Color textColor = Color::white();
    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(std::string_view text); // cut to the limit, invalid UTF-8 dropped; caret to the end
    bool focused = false;
    size_t caret = 0; // in code points
    // Editing, as the keyboard does it.
    void insert(std::string_view utf8); // at the caret, up to the limit
    void backspace();
    void deleteForward();
    void moveCaret(int delta);
    void caretHome() { caret = 0; }
    void caretEnd();
    [[nodiscard]] size_t length() const;               // code points
    std::function<void(const std::string&)> onEndEdit; // focus left (Enter, click elsewhere)
    void onDisable() override;
    void onDestroy() override;

private:
    std::string text_;
};

class EventSystem : public Behaviour<EventSystem> {
public:
    // A press that moves farther than this (pixels) is a drag: a dragged press on
    // a Button clicks only if it is released over that button.
    int pixelDragThreshold = 10;
    static EventSystem* current;
    void awake() override;
    void onDestroy() override;
};

// On-screen joystick: answers the axes "Horizontal" and "Vertical" while registered.
// Its first child is the base, its second child the stick. A press on its own
// rect (a lower corner of the screen) moves the base under the finger when the
// joystick floats; a fixed one keeps its base where it rests and steers from the
// press at once. The stick follows the finger within the base radius x
// handleRange; axes = offset / radius (clamped to unit length, y up); release resets.
class Joystick : public Behaviour<Joystick>, public AxisControl {
public:
    float horizontal = 0, vertical = 0;
    float handleRange = 1; // stick travel in base radii
    bool held = false;     // a pointer is on it
    bool floating = true;  // the base comes to the finger
    // Puts stick and base back at their initial places and zeroes the axes.
    void reset();
    // Takes the base's and the stick's present places as the ones reset() returns
    // to (after the layout moved them); done once at creation.
    void rememberRest();
    void setAxisValues(float h, float v) {
        horizontal = h;
        vertical = v;
    }
    void awake() override;
    void onDisable() override;
    void onDestroy() override;
    [[nodiscard]] bool answersAxes() const override;
    [[nodiscard]] Vec2 axisValues() const override { return {horizontal, vertical}; }

    // Driven by the UI system.
    void beginDrag(std::int64_t pointer, Vec2 p);
    void drag(Vec2 p);
    [[nodiscard]] std::int64_t pointer() const { return pointer_; }

private:
    std::int64_t pointer_ = 0;
    Vec2 baseStart_, stickStart_;
    bool captured_ = false;
};

// On-screen boost button: answers the button "Boost" while registered; pressed
// while a pointer is held on it.
class BoostButtonControl : public Behaviour<BoostButtonControl>, public ButtonControl {
public:
    bool pressed = false;
    void onDisable() override;
    void onDestroy() override;
    [[nodiscard]] bool buttonHeld() const override { return isActiveAndEnabled() && pressed; }
};

namespace detail {
// An element went away (disabled or destroyed): the UI systems drop what they hold.
void uiElementGone(const GameObject* object);
} // namespace detail

} // namespace vl
