#pragma once

#include <vector>

namespace vl {

// The shape of one layer of a sound.
enum class Wave { Sine, Square, Triangle, Noise };

// One layer of a synthesised sound: a wave swept from startHz to endHz over its
// length, shaped by a linear attack, a hold and a falling release. For noise the
// frequency is the rate at which a new random level is held.
struct SynthLayer {
    Wave wave = Wave::Sine;
    float startHz = 440;
    float endHz = 440;
    float delay = 0; // seconds before the layer begins
    float attack = 0.005f;
    float hold = 0;
    float release = 0.1f;
    float gain = 0.5f;
};

// Sounds made by the game itself: the layers summed into mono samples in [-1, 1].
class Synth {
public:
    [[nodiscard]] static std::vector<float> render(const std::vector<SynthLayer>& layers, int sampleRate);
};

} // namespace vl
