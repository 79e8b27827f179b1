/*
 * Shows which control options are in effect and works out the choice that picking an option gives.
 * Each enabling reads the stored id and passes it to show, which sets shown_ before lit compares
 * the options with it.
 */
#include "app/SettingsCard.h"

#include "base/PrefKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

namespace vl {

void SettingsCard::remapReferences(const ReferenceMap& m) {
    for (Button*& b : options)
        m(b);
}

void SettingsCard::onEnable() {
    show(ControlChoice::fromId(Services::prefs().getInt(PrefKeys::ControllerId)));
}

ControlChoice SettingsCard::with(ControlChoice choice, Option option) {
    // The options form two independent pairs: picking Fixed on a left-handed choice keeps it
    // left-handed.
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
    shown_ = choice;
    // The index is cast to Option, so the buttons must stand in the enum's order; an empty slot is
    // skipped.
    for (int i = 0; i < kOptions; ++i) {
        Button* b = options[i];
        if (!b) continue;
        const bool on = lit(static_cast<Option>(i));
        if (auto* fill = b->gameObject()->getComponent<UIImage>()) fill->color = on ? chosenFill : otherFill;
        if (GameObject* label = b->gameObject()->findChild("Label")) {
            if (auto* text = label->getComponent<UIText>()) text->color = on ? chosenText : otherText;
        }
    }
}

} // namespace vl
