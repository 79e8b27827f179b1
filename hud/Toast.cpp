#include "hud/Toast.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/ui/UI.h"
#include "platform/ui/Utf8.h"

namespace vl {

void Toast::remapReferences(const ReferenceMap& m) {
    m(label);
    m(back);
    m(layout);
    m(keepClearOf);
}

bool Toast::showing() const { return gameObject()->activeInHierarchy(); }

void Toast::say(std::string_view message) {
    if (!label || !back || !layout) return;
    // A message longer than the room is cut at a character boundary.
    size_t end = std::min(message.size(), ROOM);
    while (end > 0 && end < message.size() && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80)
        --end;
    label->text.assign(message.substr(0, end));
    if (lineHeight_ <= 0) lineHeight_ = layout->sizeDelta.y;
    glyphs_ = static_cast<float>(utf8::count(label->text));
    fit();
    age_ = 0;
    setOpacity(1);
    gameObject()->setActive(true);
}

// The width left of the card to keep clear of, in reference units, as last laid out;
// 0 while it is not showing.
float Toast::roomBeside() const {
    if (!keepClearOf || !keepClearOf->gameObject()->activeInHierarchy()) return 0;
    const float s = layout->scale();
    if (!(s > 0)) return 0;
    return std::max(0.0f, (keepClearOf->screenRect.x - layout->parentRect().x) / s);
}

// Sized and placed for the screen as it is held now: a turn puts in the other
// placement's size, and sideways the toast moves beside the card or back under it.
void Toast::fit() {
    UprightLayout* turn = gameObject()->getComponent<UprightLayout>();
    const bool upright = turn && turn->applied();
    const float natural = glyphs_ * label->fontSize * glyphWidth;
    float room = natural;
    const float beside = upright ? 0 : roomBeside() - 2 * margin;
    const bool aside = beside >= leastBeside;
    if (upright) room = std::max(1.0f, uprightMaxWidth - 2 * padding);
    if (aside) room = beside - 2 * padding;
    const int lines = natural <= room ? 1 : std::min(MAX_LINES, static_cast<int>(std::ceil(natural / room)));
    label->wrap = lines > 1;
    layout->sizeDelta = {std::min(natural, room) + 2 * padding,
                         lineHeight_ + float(lines - 1) * label->fontSize * 1.25f};
    // Kept ready while sideways too, so the frame a turn puts it in has it right.
    if (turn) placeUpright(*turn, upright);
    if (upright) return;
    // Centred in the room beside the card, or under the middle of the screen; the
    // sideways placement moves too, so a turn carries no slide over.
    const float x = aside ? margin + beside * 0.5f - layout->parentRect().w * 0.5f / layout->scale() : 0;
    layout->anchoredPosition.x = x;
    if (turn) turn->sideways.anchoredPosition.x = x;
}

void Toast::placeUpright(UprightLayout& turn, bool applied) {
    if (!uprightTopKnown_) {
        uprightTop_ = turn.upright;
        uprightTopKnown_ = true;
    }
    const bool overCard = keepClearOf && keepClearOf->gameObject()->activeInHierarchy();
    UprightLayout::Placement p = uprightTop_;
    if (!overCard) {
        p.anchorMin = p.anchorMax = p.pivot = {0.5f, 0};
        p.anchoredPosition = {0, uprightAboveThumbs};
    }
    turn.upright.anchorMin = p.anchorMin;
    turn.upright.anchorMax = p.anchorMax;
    turn.upright.pivot = p.pivot;
    turn.upright.anchoredPosition = p.anchoredPosition;
    if (!applied) return;
    // The layout too while upright, so a turn carries no slide over.
    layout->anchorMin = p.anchorMin;
    layout->anchorMax = p.anchorMax;
    layout->pivot = p.pivot;
    layout->anchoredPosition = p.anchoredPosition;
}

void Toast::update() {
    if (layout && label) fit();
    age_ += deltaTime();
    if (age_ >= holdSeconds + fadeSeconds) {
        gameObject()->setActive(false);
        return;
    }
    if (age_ > holdSeconds) setOpacity(1 - (age_ - holdSeconds) / fadeSeconds);
}

void Toast::setOpacity(float k) {
    label->color.a = k;
    back->color.a = backAlpha * k;
}

} // namespace vl
