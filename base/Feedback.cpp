/*
 * Keeps the player's sound and vibration choice as stored integers, reads it back within range,
 * and passes a new choice to the running Feedback, if one is set, once it is stored.
 */
#include "base/Feedback.h"

#include <algorithm>

#include "base/PrefKeys.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"

namespace vl {

FeedbackChoice FeedbackChoice::stored() {
    const KeyValueStore& prefs = Services::prefs();
    FeedbackChoice c;
    c.sound = prefs.getInt(PrefKeys::SoundOff) == 0;
    c.vibration = prefs.getInt(PrefKeys::VibrationOff) == 0;
    // A stored value is not trusted to be in range.
    if (prefs.hasKey(PrefKeys::EffectsVolume))
        c.volume = std::clamp(prefs.getInt(PrefKeys::EffectsVolume), 0, 100);
    return c;
}

void FeedbackChoice::store() const {
    KeyValueStore& prefs = Services::prefs();
    prefs.setInt(PrefKeys::SoundOff, sound ? 0 : 1);
    prefs.setInt(PrefKeys::VibrationOff, vibration ? 0 : 1);
    prefs.setInt(PrefKeys::EffectsVolume, volume);
}

FeedbackChoice FeedbackChoice::withVolumeStep(int steps) const {
    FeedbackChoice c = *this;
    // The division cuts the sum down to a whole step before the clamp: 85 and one step up make 95,
    // which becomes 90.
    c.volume = std::clamp((volume + steps * VOLUME_STEP) / VOLUME_STEP * VOLUME_STEP, 0, 100);
    return c;
}

void Feedback::choose(const FeedbackChoice& choice) {
    choice.store();
    if (current) current->apply(choice);
}

} // namespace vl
