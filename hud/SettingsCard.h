#pragma once

#include "base/Feedback.h"
#include "match/ControlScheme.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

class Button;
class Minimap;
class UIImage;
class UIText;

// The settings card's control choice: two pairs of options (the joystick floating or
// fixed; the standard or the left-handed layout), the chosen one of each lit in the
// accent colour. It sits on the card's own object and shows the stored choice each
// time the card opens.
class SettingsCard : public Behaviour<SettingsCard> {
public:
    enum Option { Floating, Fixed, Standard, LeftHanded, OPTIONS };
    Button* options[OPTIONS] = {};
    Color chosenFill, chosenText, otherFill, otherText;
    // The minimap's pair, SHOWN and HIDDEN, lit from the stored choice like the others.
    Button* minimapOptions[2] = {};
    Minimap* minimap = nullptr;
    // The sound and the vibration, each an ON and OFF pair; the effects volume, stepped
    // down and up with its percent between.
    Button* soundOptions[2] = {};
    Button* vibrationOptions[2] = {};
    Button* volumeSteps[2] = {};
    UIText* volumeText = nullptr;

    void onEnable() override;
    // Lights the options of `choice`.
    void show(ControlChoice choice);
    // The choice with `option` taken and the other pair kept.
    [[nodiscard]] static ControlChoice with(ControlChoice choice, Option option);
    [[nodiscard]] bool lit(Option option) const;
    [[nodiscard]] ControlChoice shown() const { return shown_; }
    // Shows or hides the minimap, stores the choice and lights its option.
    void chooseMinimap(bool shown);
    // Stores the sound choice, has it heard at once and shows it.
    void chooseFeedback(const FeedbackChoice& choice);
    void showFeedback(const FeedbackChoice& choice);
    void remapReferences(const ReferenceMap& m) override;

private:
    void light(Button* b, bool on) const;
    ControlChoice shown_;
};

} // namespace vl
