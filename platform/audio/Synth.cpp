/*
 * Renders a sound by adding each layer into one shared buffer, which grows to the end of the
 * latest layer. A layer's sample is its wave at the current phase, times its gain and envelope.
 */
#include "platform/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vl {

namespace {

float envelope(const SynthLayer& l, float t) {
    if (t < 0) return 0;
    // Division happens only when attack exceeds t, so a zero attack goes straight to the hold.
    if (t < l.attack) return t / l.attack;
    t -= l.attack;
    if (t < l.hold) return 1;
    t -= l.hold;
    if (t >= l.release || l.release <= 0) return 0;
    const float left = 1 - t / l.release;
    return left * left; // falls fast at first, as a struck sound does
}

// The noise's own generator: a sound never draws from the match's random source.
struct NoiseSource {
    // Must not be zero, from which these shifts never escape. The fixed start gives every noise
    // layer the same sequence.
    std::uint32_t state = 0x9e3779b9u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

void addLayer(const SynthLayer& l, int sampleRate, std::vector<float>& out) {
    const float length = l.attack + l.hold + l.release;
    if (length <= 0 || l.startHz <= 0 || l.endHz <= 0) return;
    const auto first = static_cast<size_t>(std::max(0.0f, l.delay) * float(sampleRate));
    const auto count = static_cast<size_t>(length * float(sampleRate));
    // A 0.5 s delay at 44100 Hz starts at sample 22050; the gap before it stays silent.
    if (out.size() < first + count) out.resize(first + count, 0.0f);
    NoiseSource noise;
    float held = noise.next();
    double phase = 0; // in cycles
    // From 200 to 800 Hz the ratio is 4, so halfway through the pitch is 400 Hz, not 500.
    const double ratio = static_cast<double>(l.endHz) / l.startHz;
    for (size_t i = 0; i < count; ++i) {
        const float t = float(i) / float(sampleRate);
        // An even sweep to the ear: exponential in frequency.
        const double hz = l.startHz * std::pow(ratio, double(t) / length);
        const double before = phase;
        // Adding up the phase step by step keeps the wave continuous while its frequency changes.
        phase += hz / sampleRate;
        const double cycle = phase - std::floor(phase);
        float v = 0;
        switch (l.wave) {
        case Wave::Sine:
            v = static_cast<float>(std::sin(2 * std::numbers::pi * cycle));
            break;
        case Wave::Square:
            v = cycle < 0.5 ? 0.7f : -0.7f; // a square is louder than a sine at one gain
            break;
        case Wave::Triangle:
            // Rises from -1 at cycle 0 to 1 at 0.5, then falls back.
            v = static_cast<float>(cycle < 0.5 ? 4 * cycle - 1 : 3 - 4 * cycle);
            break;
        case Wave::Noise:
            // A new level is drawn when the phase enters a new whole cycle: at 1000 Hz and 44100
            // samples a second, about every 44 samples.
            if (std::floor(phase) != std::floor(before)) held = noise.next();
            v = held;
            break;
        }
        out[first + i] += v * l.gain * envelope(l, t);
    }
}

} // namespace

std::vector<float> Synth::render(const std::vector<SynthLayer>& layers, int sampleRate) {
    std::vector<float> out;
    if (sampleRate <= 0) return out;
    for (const SynthLayer& l : layers)
        addLayer(l, sampleRate, out);
    // Clamped after all layers are summed, so overlapping layers may pass the range until here.
    for (float& s : out)
        s = std::clamp(s, -1.0f, 1.0f);
    return out;
}

} // namespace vl
