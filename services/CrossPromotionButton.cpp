/*
 * Shows a delivered promotion on a menu button: its arrival fills in icon and name, then starts
 * the slide and an endless pulse. A change of session count moves the button off screen and stops
 * its routines, while a click passes the address to the click report. The two events it listens to
 * are static and outlive it, so the subscriptions must end when it is disabled or destroyed. The
 * icon rounding is a free function that also runs on a worker, so it must not touch the scene.
 */
#include "services/CrossPromotionButton.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/render/Capture.h"
#include "platform/ui/UI.h"
#include "services/Utils2.h"

namespace vl {

namespace {

// A name from the service fits the button: up to 12 characters at the scene's size,
// 13 a little smaller, a longer one cut to 12 and "…".
constexpr std::size_t FULL_SIZE_CHARACTERS = 12;
constexpr float LONG_NAME_SCALE = 0.9f;

// Counts UTF-8 characters by skipping continuation bytes, which have the form 10xxxxxx; an "é" of
// two bytes counts once.
std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string shownName(const std::string& name) {
    if (characters(name) <= FULL_SIZE_CHARACTERS + 1) return name;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
        // The cut falls where the 13th character starts, so no multi-byte character is split. With
        // the ellipsis the result has 13 characters, which also gives it the smaller text size.
        if (++chars > FULL_SIZE_CHARACTERS) return name.substr(0, i) + "\xE2\x80\xA6";
    }
    return name;
}

} // namespace

Image roundedIcon(const Image& icon, int side) {
    Image rgba = icon;
    // The corner pass writes a fourth channel, so a three-channel icon first gets an opaque alpha.
    if (icon.channels == 3) {
        rgba = Image(icon.w, icon.h, 4);
        for (int y = 0; y < icon.h; ++y)
            for (int x = 0; x < icon.w; ++x) {
                std::copy_n(icon.at(x, y), 3, rgba.at(x, y));
                rgba.at(x, y)[3] = 255;
            }
    }
    Image out = scaleImage(nullptr, rgba, side, side, ScaleMode::Trilinear);
    // The corners of a phone's app icon, with an edge a pixel soft.
    const float r = side * 0.22f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // The nearest point of a rectangle inset by r serves as the circle's centre. At side
            // 192, r is 42.24: the corner pixel lies about 59 away and vanishes, while a pixel
            // midway along an edge lies 41.74 away and keeps its full alpha.
            const float cx = std::clamp(px, r, side - r), cy = std::clamp(py, r, side - r);
            const float d = std::hypot(px - cx, py - cy);
            const float keep = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            if (keep < 1) out.at(x, y)[3] = static_cast<std::uint8_t>(out.at(x, y)[3] * keep + 0.5f);
        }
    return out;
}

float CrossPromotionButton::hiddenX() const {
    // A button 200 wide hides at x = -220.
    return -HIDDEN_GAP - (buttonRect ? buttonRect->sizeDelta.x : 0.0f);
}

void CrossPromotionButton::awake() {
    buttonRect = button ? button->gameObject()->getComponent<RectLayout>() : nullptr;
    if (button) button->addListener([this] { onClick(); });
}

void CrossPromotionButton::onEnable() {
    promotionToken_ = CrossPromotionHandler::OnCrossPromotionSuccess.subscribe(
        [this](const CrossPromotionResult& r) { CrossPromotionHandler_OnCrossPromotionSuccess(r); });
    sessionToken_ = Utils2::OnSessionCountChanged.subscribe([this] { Utils_OnSessionCountChanged(); });
    subscribed_ = true;
    // A promotion may have been delivered while this button was not listening; the handler's
    // static result still holds it. Returning afterwards keeps the code below from starting a
    // second pulse.
    if (!loaded && CrossPromotionHandler::CrosspromoLoaded() && CrossPromotionHandler::Result()) {
        CrossPromotionHandler_OnCrossPromotionSuccess(*CrossPromotionHandler::Result());
        return;
    }
    // Back on screen after a match: switching off stopped the slide and the pulse, so a
    // promotion still shown settles in place and pulses again.
    if (loaded && buttonRect && buttonRect->anchoredPosition.x > hiddenX()) {
        buttonRect->anchoredPosition.x = SHOWN_X;
        if (appIcon) appIcon->gameObject()->setLocalScale({1, 1, 1});
        startRoutine(ScaleUpDown());
    }
}

void CrossPromotionButton::onDisable() {
    // Destruction calls this again after a normal disable; the flag makes the second call do
    // nothing.
    if (!subscribed_) return;
    CrossPromotionHandler::OnCrossPromotionSuccess.unsubscribe(promotionToken_);
    Utils2::OnSessionCountChanged.unsubscribe(sessionToken_);
    subscribed_ = false;
}

void CrossPromotionButton::onDestroy() { onDisable(); }

void CrossPromotionButton::remapReferences(const ReferenceMap& map) {
    map(button);
    map(appIcon);
    map(appName);
    map(buttonRect);
}

void CrossPromotionButton::CrossPromotionHandler_OnCrossPromotionSuccess(
    const CrossPromotionResult& promotion) {
    crossPromotionResult = promotion;
    if (appIcon) {
        // The previous promotion's icon goes with the previous promotion.
        appIcon->picture.reset();
        // The handler's worker has normally rounded the icon already; otherwise the rounding is
        // done here, within the frame.
        if (promotion.shownIcon)
            appIcon->picture = promotion.shownIcon;
        else if (promotion.texture && !promotion.texture->empty())
            appIcon->picture = std::make_shared<const Image>(roundedIcon(*promotion.texture, ICON_PIXELS));
    }
    if (appName) {
        // The scene's size is recorded once, before the first change. Reading it back each time
        // would compound the reduction: 0.9, then 0.81.
        if (nameSize_ == 0) nameSize_ = appName->fontSize;
        appName->text = shownName(promotion.appName);
        appName->fontSize =
            characters(appName->text) > FULL_SIZE_CHARACTERS ? nameSize_ * LONG_NAME_SCALE : nameSize_;
    }
    // The slide uses the rectangle without checking it, so the check belongs here.
    if (buttonRect) startRoutine(MoveOverSeconds({SHOWN_X, buttonRect->anchoredPosition.y}, SLIDE_SECONDS));
    startRoutine(ScaleUpDown());
    loaded = true;
}

void CrossPromotionButton::Utils_OnSessionCountChanged() {
    // The button jumps out of view at once, with no slide, and keeps its height.
    if (buttonRect) buttonRect->anchoredPosition = {hiddenX(), buttonRect->anchoredPosition.y};
    // The slide, the pulse and any click report still waiting: that address never opens.
    stopAllRoutines();
    // The pulse may have been stopped halfway, with the icon still enlarged.
    if (appIcon) appIcon->gameObject()->setLocalScale({1, 1, 1});
}

void CrossPromotionButton::onClick() {
    if (!crossPromotionResult) return;
    // The routine takes its own copies of the strings, so a promotion arriving meanwhile does not
    // change the address being opened.
    startRoutine(CrossPromotionHandler::SendClickToServer(crossPromotionResult->appUrl,
                                                          crossPromotionResult->appBundleId,
                                                          CrossPromotionHandler::CLICK_TIME_OUT));
}

Routine CrossPromotionButton::MoveOverSeconds(Vec2 end, float seconds) {
    float elapsed = 0;
    const Vec2 start = buttonRect->anchoredPosition;
    while (elapsed <= seconds) {
        buttonRect->anchoredPosition = start + (end - start) * (elapsed / seconds);
        elapsed += deltaTime();
        co_await endOfFrame();
    }
    // The last step inside the loop usually falls short of the end, so the exact position is set
    // here.
    buttonRect->anchoredPosition = end;
}

Routine CrossPromotionButton::ScaleOverSeconds(float end, float seconds) {
    if (!appIcon) co_return;
    float elapsed = 0;
    // Only x is read, as the icon is scaled equally on all axes.
    const float start = appIcon->gameObject()->localScale().x;
    while (elapsed <= seconds) {
        const float s = start + (end - start) * (elapsed / seconds);
        appIcon->gameObject()->setLocalScale({s, s, s});
        elapsed += deltaTime();
        co_await endOfFrame();
    }
    appIcon->gameObject()->setLocalScale({end, end, end});
}

Routine CrossPromotionButton::ScaleUpDown() {
    // Never finishes by itself; it runs until the component's routines are stopped. Resting first
    // keeps the pulse clear of the half-second slide, and a full cycle takes about 10.6 s.
    for (;;) {
        co_await waitSeconds(PULSE_REST);
        co_await ScaleOverSeconds(PULSE_SCALE, PULSE_STEP);
        co_await ScaleOverSeconds(1.0f, PULSE_STEP);
    }
}

} // namespace vl
