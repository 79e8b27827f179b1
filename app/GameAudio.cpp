#include "app/GameAudio.h"

#include <vector>

#include "platform/audio/Haptics.h"
#include "platform/audio/Synth.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/ui/UI.h"

namespace vl {

namespace {

// Each cue's sound, as layers of the synthesiser: short, so that many can overlap.
std::vector<SynthLayer> recipe(Cue c) {
    switch (c) {
    case Cue::PieceCollected: // a bright blip
        return {{Wave::Sine, 880, 1320, 0, 0.002f, 0, 0.07f, 0.3f},
                {Wave::Triangle, 1760, 1760, 0, 0.002f, 0, 0.04f, 0.08f}};
    case Cue::Kill: // a hit and a rising chirp
        return {{Wave::Square, 440, 220, 0, 0.002f, 0.01f, 0.1f, 0.22f},
                {Wave::Noise, 6000, 3000, 0, 0.001f, 0, 0.08f, 0.25f},
                {Wave::Sine, 660, 990, 0.05f, 0.005f, 0.03f, 0.14f, 0.3f}};
    case Cue::PlayerDeath: // a long fall
        return {{Wave::Triangle, 440, 110, 0, 0.005f, 0.1f, 0.5f, 0.45f},
                {Wave::Noise, 1500, 300, 0, 0.005f, 0.05f, 0.4f, 0.2f}};
    case Cue::BoostStarted: // a rising rush of air
        return {{Wave::Noise, 800, 4000, 0, 0.05f, 0, 0.25f, 0.22f},
                {Wave::Sine, 220, 440, 0, 0.02f, 0, 0.2f, 0.2f}};
    case Cue::ButtonPressed: // a click
        return {{Wave::Sine, 1200, 900, 0, 0.001f, 0, 0.03f, 0.3f}};
    case Cue::MatchStart: // two rising notes
        return {{Wave::Triangle, 523, 523, 0, 0.005f, 0.08f, 0.12f, 0.35f},
                {Wave::Triangle, 784, 784, 0.12f, 0.005f, 0.1f, 0.25f, 0.35f}};
    }
    return {};
}

} // namespace

void GameAudio::awake() {
    choice_ = FeedbackChoice::stored();
    Feedback::current = this;
    // Every button of the game presses with one sound; in the page the first press also opens the device.
    clickToken_ = Button::OnClicked.subscribe([this] {
        if (startAt == Start::AfterFirstTap) openDevice();
        play(Cue::ButtonPressed);
    });
    clickSubscribed_ = true;
    if (startAt == Start::Never)
        Log::info("audio: none without a window; the game runs silent");
    else if (startAt == Start::Now)
        openDevice();
}

void GameAudio::onDestroy() {
    if (Feedback::current == this) Feedback::current = nullptr;
    if (clickSubscribed_) Button::OnClicked.unsubscribe(clickToken_);
    clickSubscribed_ = false;
}

void GameAudio::update() {
    if (startAt == Start::AfterFirstTap && clips_[0] < 0 && Input::get().pointerDown()) openDevice();
}

void GameAudio::openDevice() {
    if (clips_[0] >= 0 || startAt == Start::Never) return;
    if (!audio_->open()) {
        startAt = Start::Never; // said once in the log; no second try
        return;
    }
    for (int i = 0; i < CUE_COUNT; ++i)
        clips_[size_t(i)] = audio_->addClip(Synth::render(recipe(static_cast<Cue>(i)), audio_->sampleRate()));
    apply(choice_);
}

void GameAudio::onApplicationPause(bool paused) { audio_->setPaused(paused); }

void GameAudio::apply(const FeedbackChoice& choice) {
    choice_ = choice;
    audio_->setEnabled(choice.sound);
    audio_->setVolume(static_cast<float>(choice.volume) / 100.0f);
}

void GameAudio::play(Cue c) {
    // Nothing is heard or felt of a paused app, whatever still runs in it.
    if (audio_->paused() || quiet) return;
    audio_->play(clips_[static_cast<size_t>(c)]);
    if (!choice_.vibration) return;
    if (c == Cue::Kill) {
        Haptics::buzz(0.5f, 40);
        ++buzzes_;
    } else if (c == Cue::PlayerDeath) {
        Haptics::buzz(1.0f, 220);
        ++buzzes_;
    }
}

} // namespace vl
