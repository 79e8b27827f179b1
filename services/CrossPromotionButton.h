#pragma once

#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "services/CrossPromotionHandler.h"

namespace vl {

class Button;
class UIImage;
class UIText;
class RectLayout;

// The menu's button for another app of the maker: shows the promotion the
// cross-promotion client delivers (icon and name), slides in when one arrives,
// pulses its icon every 10 s while shown, slides out of view at every new session
// until the next promotion. A click reports itself to the service and then opens
// the promoted address.
//
// Scene values: `button` on the element that moves (anchored on the left, so that
// x = 25 is on screen and x = -20 - width is fully off it), `appIcon` and `appName`
// inside it.
class CrossPromotionButton : public Behaviour<CrossPromotionButton> {
public:
    static constexpr float SHOWN_X = 25;
    static constexpr float HIDDEN_GAP = 20; // hidden at x = -20 - width
    static constexpr float SLIDE_SECONDS = 0.5f;
    static constexpr float PULSE_REST = 10; // seconds between two pulses
    static constexpr float PULSE_SCALE = 1.1f;
    static constexpr float PULSE_STEP = 0.3f; // seconds up, and as many down
    // The icon is shown from a copy of this size with rounded corners, like the game's cards.
    static constexpr int ICON_PIXELS = 192;

    Button* button = nullptr;
    UIImage* appIcon = nullptr;
    UIText* appName = nullptr;
    RectLayout* buttonRect = nullptr; // set at creation: the button's own
    std::optional<CrossPromotionResult> crossPromotionResult;
    bool loaded = false;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& map) override;

    void CrossPromotionHandler_OnCrossPromotionSuccess(const CrossPromotionResult& promotion);
    void Utils_OnSessionCountChanged();

    Routine MoveOverSeconds(Vec2 end, float seconds);
    Routine ScaleOverSeconds(float end, float seconds);
    Routine ScaleUpDown();

    [[nodiscard]] float shownX() const { return SHOWN_X; }
    [[nodiscard]] float hiddenX() const;

private:
    void onClick();
    Event<const CrossPromotionResult&>::Token promotionToken_ = 0;
    Event<>::Token sessionToken_ = 0;
    bool subscribed_ = false;
    float nameSize_ = 0; // the scene's text size for the name
};

// The promoted app's icon as the button shows it: scaled to `side` pixels with
// rounded corners (alpha), so it sits in the card like the game's own art.
[[nodiscard]] Image roundedIcon(const Image& icon, int side);

} // namespace vl
