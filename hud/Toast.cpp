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

// Sized for the screen as it is held now: a turn puts in the other placement's size.
void Toast::fit() {
    const UprightLayout* turn = gameObject()->getComponent<UprightLayout>();
    const float natural = glyphs_ * label->fontSize * glyphWidth;
    float room = natural;
    if (turn && turn->applied()) room = std::max(1.0f, uprightMaxWidth - 2 * padding);
    const int lines = natural <= room ? 1 : std::min(MAX_LINES, static_cast<int>(std::ceil(natural / room)));
    label->wrap = lines > 1;
    layout->sizeDelta = {std::min(natural, room) + 2 * padding,
                         lineHeight_ + float(lines - 1) * label->fontSize * 1.25f};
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
