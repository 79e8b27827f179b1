#pragma once

#include <array>
#include <memory>

#include "base/Feedback.h"
#include "platform/audio/Audio.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace vl {

// The game's sounds and buzzes: the cues of the match made audible through the
// platform's audio, at the stored volume, switched as the settings say, silent while
// the app is paused. Its clips are synthesised when the device opens.
class GameAudio : public Behaviour<GameAudio>, public Feedback {
public:
    // How the device opens: not at all (headless and the tests' default), at once (the
    // window), or at the player's first tap or press (the page, as browsers require).
    enum class Start { Never, Now, AfterFirstTap };
    Start startAt = Start::Never;
    // No cue is heard: a replay catching up through steps nobody sees.
    bool quiet = false;

    void awake() override;
    void update() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

    void play(Cue c) override;
    void apply(const FeedbackChoice& choice) override;

    [[nodiscard]] const Audio& audio() const { return *audio_; }
    [[nodiscard]] const FeedbackChoice& choice() const { return choice_; }
    // The clip a cue plays (-1 before the device opens).
    [[nodiscard]] int clipOf(Cue c) const { return clips_[static_cast<size_t>(c)]; }
    // Cues heard and buzzes given since start-up, for the tests.
    [[nodiscard]] int buzzes() const { return buzzes_; }

private:
    void openDevice();
    // Shared, not copied: a scene object's copy would hold the one device too.
    std::shared_ptr<Audio> audio_ = std::make_shared<Audio>();
    FeedbackChoice choice_;
    std::array<int, CUE_COUNT> clips_{-1, -1, -1, -1, -1, -1};
    Event<>::Token clickToken_ = 0;
    bool clickSubscribed_ = false;
    int buzzes_ = 0;
};

} // namespace vl
