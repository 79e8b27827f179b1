/*
 * Shows settings as pairs of lit and unlit buttons, reading the stored values again whenever the
 * card is enabled. The control choice is only displayed here: with() works out a new one and
 * show() lights it, but neither stores it. The minimap and feedback choosers pass the new value on
 * first and then relight their buttons.
 */
#include "hud/SettingsCard.h"

#include <string>

#include "hud/Minimap.h"

#include "base/PrefKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

namespace vl {

void SettingsCard::remapReferences(const ReferenceMap& m) {
    for (Button*& b : options)
        m(b);
    for (Button*& b : minimapOptions)
        m(b);
    m(minimap);
    for (Button*& b : soundOptions)
        m(b);
    for (Button*& b : vibrationOptions)
        m(b);
    for (Button*& b : volumeSteps)
        m(b);
    m(volumeText);
}

void SettingsCard::onEnable() {
    show(ControlChoice::fromId(Services::prefs().getInt(PrefKeys::ControllerId)));
    const bool mapShown = Services::prefs().getInt(PrefKeys::MinimapHidden) == 0;
    light(minimapOptions[0], mapShown);
    light(minimapOptions[1], !mapShown);
    showFeedback(FeedbackChoice::stored());
}

void SettingsCard::chooseFeedback(const FeedbackChoice& choice) {
    Feedback::choose(choice);
    showFeedback(choice);
}

void SettingsCard::showFeedback(const FeedbackChoice& choice) {
    light(soundOptions[0], choice.sound);
    light(soundOptions[1], !choice.sound);
    light(vibrationOptions[0], choice.vibration);
    light(vibrationOptions[1], !choice.vibration);
    if (volumeText) volumeText->text = std::to_string(choice.volume) + "%";
}

void SettingsCard::chooseMinimap(bool shown) {
    // Without a minimap the preference is written directly, in the same inverted form that
    // setShown() uses: 0 for shown, 1 for hidden.
    if (minimap)
        minimap->setShown(shown);
    else
        Services::prefs().setInt(PrefKeys::MinimapHidden, shown ? 0 : 1);
    light(minimapOptions[0], shown);
    light(minimapOptions[1], !shown);
}

void SettingsCard::light(Button* b, bool on) const {
    if (!b) return;
    // The fill is the image on the button's own object, while the text is on its child named
    // "Label". Renaming that child would leave the text colour unchanged; a missing part is
    // skipped.
    if (auto* fill = b->gameObject()->getComponent<UIImage>()) fill->color = on ? chosenFill : otherFill;
    if (GameObject* label = b->gameObject()->findChild("Label")) {
        if (auto* text = label->getComponent<UIText>()) text->color = on ? chosenText : otherText;
    }
}

// Works on a copy, so the caller's value is untouched. Taking LeftHanded on a fixed, standard
// choice gives fixed and left-handed.
ControlChoice SettingsCard::with(ControlChoice choice, Option option) {
    switch (option) {
    case Floating:
    case Fixed:
        choice.fixedJoystick = option == Fixed;
        break;
    default:
        choice.leftHanded = option == LeftHanded;
        break;
    }
    return choice;
}

bool SettingsCard::lit(Option option) const {
    switch (option) {
    case Floating:
        return !shown_.fixedJoystick;
    case Fixed:
        return shown_.fixedJoystick;
    case Standard:
        return !shown_.leftHanded;
    default:
        return shown_.leftHanded;
    }
}

void SettingsCard::show(ControlChoice choice) {
    // Must be set before the loop, because lit() reads shown_ and not the argument.
    shown_ = choice;
    for (int i = 0; i < OPTIONS; ++i) {
        Button* b = options[i];
        if (!b) continue;
        light(b, lit(static_cast<Option>(i)));
    }
}

} // namespace vl
