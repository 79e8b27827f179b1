#pragma once

#include <string_view>

#include "match/MenuFeedback.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/UI.h"

namespace vl {

class UIText;
class UIImage;
class RectLayout;

// A short message in a small rounded label, where it covers no control (see
// keepClearOf and uprightAboveThumbs): shown at once, held, then faded out and switched
// off. The label keeps room for a message, so saying one of ordinary length allocates
// nothing; switched off between messages, the toast costs no frame anything.
class Toast : public Behaviour<Toast>, public MenuFeedback {
public:
    static constexpr size_t ROOM = 128; // bytes of message kept ready

    // Scene references, on the toast's own object; `backAlpha` is the pill's opacity.
    UIText* label = nullptr;
    UIImage* back = nullptr;
    RectLayout* layout = nullptr;
    float backAlpha = 1;
    float holdSeconds = 2.0f; // fully shown
    float fadeSeconds = 0.4f; // then fading out
    // The pill's width follows the message: an average glyph's width in font sizes,
    // and the room on either side, in reference units. Upright, a message wider than
    // uprightMaxWidth (the narrowest upright screen's width less a margin) takes more
    // lines instead.
    float glyphWidth = 0.6f;
    float padding = 32;
    float uprightMaxWidth = 540;
    static constexpr int MAX_LINES = 3;
    // Held sideways, a message said while this card shows (the records card, centred,
    // its buttons along its foot) goes in the room left of it, clear of `margin` on
    // either side, when at least `leastBeside` reference units wide are left there.
    RectLayout* keepClearOf = nullptr;
    float margin = 16;
    float leastBeside = 240;
    // Held upright the records card stands at the foot, so over it the toast keeps its
    // upright placement near the top; in a match, where the panels are at the top and the
    // thumbs' controls at the foot, it stands this far (reference units) above the foot.
    float uprightAboveThumbs = 270;

    void say(std::string_view message) override;
    void update() override;
    void remapReferences(const ReferenceMap& m) override;
    [[nodiscard]] bool showing() const;

private:
    void setOpacity(float k);
    void fit();
    [[nodiscard]] float roomBeside() const;
    void placeUpright(UprightLayout& turn, bool applied);
    float age_ = 0;
    float glyphs_ = 0;
    float lineHeight_ = 0; // one line's pill, as built
    bool uprightTopKnown_ = false;
    UprightLayout::Placement uprightTop_; // the upright placement as built
};

} // namespace vl
