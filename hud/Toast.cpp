#include "hud/Toast.h"

#include <algorithm>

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
    const float glyphs = static_cast<float>(utf8::count(label->text));
    layout->sizeDelta.x = glyphs * label->fontSize * glyphWidth + 2 * padding;
    age_ = 0;
    setOpacity(1);
    gameObject()->setActive(true);
}

void Toast::update() {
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
