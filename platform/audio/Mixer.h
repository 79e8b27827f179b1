#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl {

// Plays mono clips over one another at one volume. The clips are made at start-up;
// playing and mixing only move positions through them, so neither allocates.
// Not locked: its owner (Audio) holds the device's lock around every call.
class Mixer {
public:
    static constexpr int MAX_VOICES = 12;

    // A clip's number, for play(); samples in [-1, 1] at the device's rate.
    int addClip(std::vector<float> samples);
    // Starts the clip from its beginning; with every voice busy, the one nearest its end gives way.
    void play(int clip);
    void stopAll();
    void setVolume(float volume);
    [[nodiscard]] float volume() const { return volume_; }

    // Writes `frames` frames of `channels` interleaved samples: every voice, summed.
    void mix(float* out, int frames, int channels);

    [[nodiscard]] int voicesPlaying() const;
    [[nodiscard]] int clipCount() const { return static_cast<int>(clips_.size()); }
    // How often each clip has been started, for the log and the tests.
    [[nodiscard]] std::uint64_t started(int clip) const;
    [[nodiscard]] size_t clipLength(int clip) const;

private:
    struct Voice {
        int clip = -1;
        size_t position = 0;
    };
    std::vector<std::vector<float>> clips_;
    std::vector<std::uint64_t> started_;
    std::array<Voice, MAX_VOICES> voices_{};
    float volume_ = 1;
};

} // namespace vl
