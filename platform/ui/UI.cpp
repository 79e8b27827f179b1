/*
 * Keeps the state behind the user-interface elements and turns it into numbers: a canvas gives a
 * scale, layouts use it to turn anchors into pixel rectangles, and controls turn presses and
 * typing into callbacks, text and axis values. Canvases share one list, which they join when
 * enabled and leave when disabled or destroyed. A layout remembers the parent and scale of its
 * last resolve, so it must be resolved before anything places it by screen position, as the
 * joystick does. Elements that go away report it through detail::uiElementGone, and controls clear
 * their pressed, held or focused state when disabled.
 */
#include "platform/ui/UI.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Utf8.h"

namespace vl {

namespace {
// Incremented before use, so serials start at 1, and a copied canvas gets a new one instead of
// sharing its source's.
std::uint64_t gCanvasSerial = 0;
std::vector<Canvas*>& canvases() {
    static std::vector<Canvas*> c;
    return c;
}
} // namespace

// ---- Canvas -------------------------------------------------------------------

Canvas::Canvas() : serial_(++gCanvasSerial) {}
// The copy is not put in the canvas list here; it joins when its own onEnable runs.
Canvas::Canvas(const Canvas& o)
    : Behaviour<Canvas>(o), referenceResolution(o.referenceResolution),
      matchWidthOrHeight(o.matchWidthOrHeight), sidewaysArea(o.sidewaysArea), uprightArea(o.uprightArea),
      safeInsets(o.safeInsets), sortingOrder(o.sortingOrder), serial_(++gCanvasSerial) {}
Canvas::~Canvas() { unlist(); }

const std::vector<Canvas*>& Canvas::listed() { return canvases(); }
void Canvas::onEnable() {
    // The search keeps a canvas from being listed twice if it is enabled again while still listed.
    if (std::find(canvases().begin(), canvases().end(), this) == canvases().end()) canvases().push_back(this);
}
void Canvas::onDisable() { unlist(); }
void Canvas::unlist() { std::erase(canvases(), this); }

// Negative insets count as zero, and insets larger than the screen leave an empty rect rather than
// a negative size. A 1000 pixel wide screen with 100 on the left and 50 on the right gives x 100
// and width 850.
Rect Canvas::safeRect(Vec2 screen) const {
    const Insets& i = safeInsets;
    const float left = std::clamp(i.left, 0.0f, screen.x), top = std::clamp(i.top, 0.0f, screen.y);
    const float w = std::max(0.0f, screen.x - left - std::max(0.0f, i.right));
    const float h = std::max(0.0f, screen.y - top - std::max(0.0f, i.bottom));
    return {left, top, w, h};
}

float Canvas::scaleFactor(Vec2 screen) const {
    const Vec2 area = upright(screen) ? uprightArea : sidewaysArea;
    if (area.x > 0 && area.y > 0) {
        const Rect safe = safeRect(screen);
        // The smaller ratio wins so that the whole area fits: a 1280x720 area in a 1920x1200 safe
        // rect gives min(1.5, 1.67) = 1.5. An empty safe rect would give 0, so 1 is returned
        // instead.
        const float s = std::min(safe.w / area.x, safe.h / area.y);
        return s > 0 ? s : 1;
    }
    // Keeps zero and negative sizes out of the divisions and logarithms below.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    const float lw = std::log2(screen.x / referenceResolution.x);
    const float lh = std::log2(screen.y / referenceResolution.y);
    const float m = clamp01(matchWidthOrHeight);
    // Blending logarithms makes doubling one side and halving the other cancel out at a match of
    // 0.5. Twice the reference width at the same height gives 2^0.5, about 1.41.
    return std::exp2(lw + (lh - lw) * m);
}

// ---- RectLayout ---------------------------------------------------------------

Rect RectLayout::resolve(const Rect& p, float scale) {
    parent_ = p;
    scale_ = scale;
    // Anchor box on screen (y down): left/right, top/bottom.
    const float ax0 = p.x + anchorMin.x * p.w, ax1 = p.x + anchorMax.x * p.w;
    const float ayBottom = p.y + p.h - anchorMin.y * p.h, ayTop = p.y + p.h - anchorMax.y * p.h;
    // The size is added to the anchor box, so with anchors at 0 and 1 a sizeDelta of -40 at scale
    // 2 means the parent's width less 80 pixels. With equal anchors the box is empty and sizeDelta
    // is the whole size.
    const float w = (ax1 - ax0) + sizeDelta.x * scale;
    const float h = (ayBottom - ayTop) + sizeDelta.y * scale;
    const float px = ax0 + pivot.x * (ax1 - ax0) + anchoredPosition.x * scale;
    const float py = ayBottom - pivot.y * (ayBottom - ayTop) - anchoredPosition.y * scale;
    // The pivot counts up from the bottom while screen y runs down, hence 1 - pivot.y to reach the
    // top edge. For a pivot at y 360, pivot.y 0.25 and height 100, the top is 360 - 75 = 285.
    screenRect = {px - pivot.x * w, py - (1 - pivot.y) * h, w, h};
    return screenRect;
}

Vec2 RectLayout::pivotScreenPosition() const {
    return {screenRect.x + pivot.x * screenRect.w, screenRect.y + (1 - pivot.y) * screenRect.h};
}

// Inverts resolve() for the remembered parent and scale, then resolves again so that screenRect is
// current at once, without waiting for the next layout pass.
void RectLayout::setPivotScreenPosition(Vec2 target) {
    const Rect& p = parent_;
    const float ax0 = p.x + anchorMin.x * p.w, ax1 = p.x + anchorMax.x * p.w;
    const float ayBottom = p.y + p.h - anchorMin.y * p.h, ayTop = p.y + p.h - anchorMax.y * p.h;
    const float refX = ax0 + pivot.x * (ax1 - ax0);
    const float refY = ayBottom - pivot.y * (ayBottom - ayTop);
    const float s = scale_ > 0 ? scale_ : 1;
    anchoredPosition = {(target.x - refX) / s, -(target.y - refY) / s};
    resolve(parent_, scale_);
}

void RectLayout::onDisable() { detail::uiElementGone(gameObject()); }
void RectLayout::onDestroy() { detail::uiElementGone(gameObject()); }

// ---- UprightLayout ------------------------------------------------------------

void UprightLayout::apply(RectLayout& r, bool toUpright) {
    if (toUpright == upright_) return;
    const Placement& from = upright_ ? upright : sideways;
    const Placement& to = toUpright ? upright : sideways;
    // Only the anchored position carries a change over; anchors, pivot and size are overwritten.
    // An element placed at x 24 and slid to 124 has moved 100, so a placement at x 10 puts it at
    // 110.
    const Vec2 moved = r.anchoredPosition - from.anchoredPosition;
    r.anchorMin = to.anchorMin;
    r.anchorMax = to.anchorMax;
    r.pivot = to.pivot;
    r.anchoredPosition = to.anchoredPosition + moved;
    r.sizeDelta = to.sizeDelta;
    upright_ = toUpright;
}

// ---- Button -------------------------------------------------------------------

Event<> Button::OnClicked;
Event<Button&> Button::OnPressing;

void Button::click() {
    // Shared by all buttons, so a click made from another button's listener counts as nested and
    // does not raise OnPressing.
    static int depth = 0;
    if (depth == 0) OnPressing.raise(*this);
    ++depth;
    // Lowers the depth on every way out, including an exception from a listener.
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{depth};
    // Listeners may add listeners: run the ones present now.
    const size_t n = listeners_.size();
    // The count taken beforehand leaves listeners added during this click for the next one; the
    // second bound ends the loop if the list has shrunk.
    for (size_t i = 0; i < n && i < listeners_.size(); ++i) {
        if (listeners_[i]) listeners_[i]();
    }
    OnClicked.raise();
}
void Button::onDisable() {
    pressed = false;
    detail::uiElementGone(gameObject());
}
void Button::onDestroy() { detail::uiElementGone(gameObject()); }

// ---- InputField ---------------------------------------------------------------

size_t InputField::length() const { return utf8::count(text_); }

void InputField::setText(std::string_view text) {
    text_.clear();
    utf8::appendValid(text_, text, characterLimit > 0 ? size_t(characterLimit) : 0);
    caret = length();
}

void InputField::insert(std::string_view in) {
    // The caret counts code points while the string is cut by bytes, so the position is converted
    // first.
    const size_t at = utf8::byteOffset(text_, caret);
    std::string tail = text_.substr(at);
    text_.resize(at);
    const size_t limit = characterLimit > 0 ? size_t(characterLimit) : 0;
    // Room left for new characters once the tail is kept.
    const size_t tailCount = utf8::count(tail);
    size_t added = 0;
    // A full field must skip this block, because a limit of 0 passed to appendValid means no
    // limit. With a limit of 5, "abcd" and the caret at 2, the head and tail count 2 each, leaving
    // room for 1.
    if (!limit || utf8::count(text_) + tailCount < limit) {
        std::string piece;
        utf8::appendValid(piece, in, limit ? limit - utf8::count(text_) - tailCount : 0);
        // Counts what was accepted, not what was offered, so the caret lands right after the
        // inserted text even when some was cut or dropped.
        added = utf8::count(piece);
        text_ += piece;
    }
    text_ += tail;
    caret += added;
}

void InputField::backspace() {
    if (caret == 0) return;
    // Erases the bytes of one whole code point: in "aéb" with the caret at 2, bytes 1 to 3 go.
    const size_t from = utf8::byteOffset(text_, caret - 1), to = utf8::byteOffset(text_, caret);
    text_.erase(from, to - from);
    --caret;
}

void InputField::deleteForward() {
    if (caret >= length()) return;
    const size_t from = utf8::byteOffset(text_, caret), to = utf8::byteOffset(text_, caret + 1);
    text_.erase(from, to - from);
}

void InputField::moveCaret(int delta) {
    // Signed, so that moving left past the start gives a negative number to clamp to 0 rather than
    // a huge unsigned one.
    long c = static_cast<long>(caret) + delta;
    caret = static_cast<size_t>(std::clamp(c, 0L, static_cast<long>(length())));
}

void InputField::caretEnd() { caret = length(); }

void InputField::onDisable() {
    focused = false;
    detail::uiElementGone(gameObject());
}
void InputField::onDestroy() { detail::uiElementGone(gameObject()); }

// ---- EventSystem --------------------------------------------------------------

EventSystem* EventSystem::current = nullptr;
void EventSystem::awake() {
    // The first one awake stays current; later ones do not replace it.
    if (!current) current = this;
}
void EventSystem::onDestroy() {
    if (current == this) current = nullptr;
}

// ---- Joystick -----------------------------------------------------------------

namespace {
// Gives null when the object, the child or its layout is missing, and callers then skip that part.
RectLayout* childLayout(GameObject* o, size_t i) {
    GameObject* c = o ? o->child(i) : nullptr;
    return c ? c->getComponent<RectLayout>() : nullptr;
}
} // namespace

void Joystick::awake() { rememberRest(); }

void Joystick::rememberRest() {
    if (RectLayout* b = childLayout(gameObject(), 0)) baseStart_ = b->anchoredPosition;
    if (RectLayout* s = childLayout(gameObject(), 1)) stickStart_ = s->anchoredPosition;
    captured_ = true;
}

void Joystick::reset() {
    // Until rememberRest() has run, the stored places are only defaults and must not be applied.
    if (captured_) {
        if (RectLayout* b = childLayout(gameObject(), 0)) b->anchoredPosition = baseStart_;
        if (RectLayout* s = childLayout(gameObject(), 1)) s->anchoredPosition = stickStart_;
    }
    horizontal = vertical = 0;
    held = false;
}

void Joystick::beginDrag(std::int64_t pointer, Vec2 p) {
    pointer_ = pointer;
    // Must be set before drag(), which ignores moves while no pointer holds the joystick.
    held = true;
    horizontal = vertical = 0;
    if (!floating) {
        drag(p);
        return;
    }
    // Base and stick both go to the finger, so the axes stay zero until it moves; later drags
    // measure from the base's new screenRect.
    if (RectLayout* b = childLayout(gameObject(), 0)) b->setPivotScreenPosition(p);
    if (RectLayout* s = childLayout(gameObject(), 1)) s->setPivotScreenPosition(p);
}

void Joystick::drag(Vec2 p) {
    if (!held) return;
    RectLayout* b = childLayout(gameObject(), 0);
    if (!b) return;
    const Vec2 centre = b->screenRect.centre();
    // The lower bound keeps the divisions below away from zero when the base has no width or
    // handleRange is 0.
    const float radius = std::max(1e-3f, b->screenRect.w * 0.5f * handleRange);
    Vec2 off = p - centre;
    const float len = off.length();
    // Shortens the offset but keeps its direction. With radius 100, a finger 120 right and 160
    // below is 200 away, so the offset becomes (60, 80) and the axes 0.6 and -0.8.
    if (len > radius) off = off * (radius / len);
    horizontal = off.x / radius;
    vertical = -off.y / radius;
    if (RectLayout* s = childLayout(gameObject(), 1)) s->setPivotScreenPosition(centre + off);
}

bool Joystick::answersAxes() const {
    // An idle, centred joystick leaves the axes to the keyboard and gamepad.
    return isActiveAndEnabled() && (held || horizontal != 0 || vertical != 0);
}

void Joystick::onDisable() {
    reset();
    detail::uiElementGone(gameObject());
}
void Joystick::onDestroy() {
    // Input must not keep a pointer to this control once it is destroyed.
    Input::get().forget(this);
    detail::uiElementGone(gameObject());
}

// ---- BoostButtonControl -------------------------------------------------------

void BoostButtonControl::onDisable() {
    // Without this, a button disabled under a finger would read as held when enabled again.
    pressed = false;
    detail::uiElementGone(gameObject());
}
void BoostButtonControl::onDestroy() {
    Input::get().forget(this);
    detail::uiElementGone(gameObject());
}

} // namespace vl
