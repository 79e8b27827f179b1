#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/Mixer.h"

namespace vl {

// Sound effects through SDL's own audio: one device, a mixer behind its callback, one
// volume and a switch. Where no device can be had (no sound card, SDL's dummy driver,
// a headless run) it stays silent, said once in the log, and every call still works.
class Audio {
public:
    Audio() = default;
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Opens the device; false when the game runs silent. Again after a success: true.
    bool open();
    [[nodiscard]] bool silent() const { return device_ == 0; }
    // The rate the clips are made at: the device's, or the usual one while silent.
    [[nodiscard]] int sampleRate() const { return sampleRate_; }
    [[nodiscard]] const char* driver() const;

    // At start-up, before the first play: the clip's number.
    int addClip(std::vector<float> samples);
    // Starts a clip; nothing while silent, switched off or paused.
    void play(int clip);
    void setVolume(float volume);
    // Off and paused both stop what plays; paused also stops the device.
    void setEnabled(bool enabled);
    void setPaused(bool paused);
    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] bool paused() const { return paused_; }

    // What the mixer has started so far (under the device's lock).
    [[nodiscard]] std::uint64_t started(int clip) const;
    [[nodiscard]] int voicesPlaying() const;

private:
    static void callback(void* self, std::uint8_t* stream, int bytes);
    void lock() const;
    void unlock() const;
    std::uint32_t device_ = 0;
    int sampleRate_ = 44100;
    int channels_ = 1;
    bool enabled_ = true;
    bool paused_ = false;
    bool tried_ = false;
    Mixer mixer_;
};

} // namespace vl
