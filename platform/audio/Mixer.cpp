/*
 * Mixes clips through a fixed set of voices, each a clip number and a read position. Playing
 * claims a voice, and mixing advances it and frees it at the clip's end. The clip and start-count
 * lists grow together, so one number indexes both.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>

namespace vl {

int Mixer::addClip(std::vector<float> samples) {
    clips_.push_back(std::move(samples));
    started_.push_back(0);
    return static_cast<int>(clips_.size()) - 1;
}

void Mixer::play(int clip) {
    // An empty clip is refused, since it would take a voice without sounding.
    if (clip < 0 || clip >= clipCount() || clips_[size_t(clip)].empty()) return;
    Voice* chosen = nullptr;
    size_t leastLeft = SIZE_MAX;
    for (Voice& v : voices_) {
        if (v.clip < 0) {
            chosen = &v;
            break;
        }
        // Reached only for busy voices. With 300 and 5000 samples left, the voice with 300 is
        // replaced; on a tie the earlier one goes.
        const size_t left = clips_[size_t(v.clip)].size() - v.position;
        if (left < leastLeft) {
            leastLeft = left;
            chosen = &v;
        }
    }
    chosen->clip = clip;
    chosen->position = 0;
    ++started_[size_t(clip)];
}

void Mixer::stopAll() {
    for (Voice& v : voices_)
        v = {};
}

void Mixer::setVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

void Mixer::mix(float* out, int frames, int channels) {
    if (frames <= 0 || channels <= 0) return;
    std::fill(out, out + size_t(frames) * size_t(channels), 0.0f);
    for (Voice& v : voices_) {
        if (v.clip < 0) continue;
        const std::vector<float>& clip = clips_[size_t(v.clip)];
        // With 200 samples left and 512 frames wanted, 200 are added and the rest keeps the zeros
        // written above. A busy voice's position stays below its clip's size, so the subtraction
        // cannot wrap.
        const size_t n = std::min(size_t(frames), clip.size() - v.position);
        for (size_t i = 0; i < n; ++i) {
            const float s = clip[v.position + i] * volume_;
            for (int c = 0; c < channels; ++c)
                out[i * size_t(channels) + size_t(c)] += s;
        }
        v.position += n;
        if (v.position >= clip.size()) v = {};
    }
    // Several loud voices at once are kept in range instead of wrapping.
    for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int Mixer::voicesPlaying() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.clip >= 0; }));
}

std::uint64_t Mixer::started(int clip) const {
    return clip >= 0 && clip < clipCount() ? started_[size_t(clip)] : 0;
}

size_t Mixer::clipLength(int clip) const {
    return clip >= 0 && clip < clipCount() ? clips_[size_t(clip)].size() : 0;
}

} // namespace vl
