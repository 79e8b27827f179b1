#include "platform/audio/Audio.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/engine/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#ifdef __EMSCRIPTEN__
// A browser starts a page's sound only from a tap or a key: the context SDL makes is
// resumed by the next one, a touch's end included, where some browsers allow it only.
// clang-format off
EM_JS(void, resumeOnGesture, (), {
    var resume = function() {
        var sdl = Module["SDL2"];
        if (sdl && sdl.audioContext && sdl.audioContext.state == "suspended") sdl.audioContext.resume();
    };
    var events = ["pointerup", "touchend", "keydown", "click"];
    events.forEach(function(e) { document.addEventListener(e, resume, true); });
    resume();
});
// clang-format on
#endif

namespace vl {

namespace {
#ifdef __EMSCRIPTEN__
constexpr int BUFFER_FRAMES = 2048; // the browser's audio runs on the page's own thread
#else
constexpr int BUFFER_FRAMES = 512; // about 12 ms at 44.1 kHz
#endif
} // namespace

Audio::~Audio() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO); // the next game opens its own, with its own driver
    device_ = 0;
}

bool Audio::open() {
    if (device_ != 0) return true;
    if (tried_) return false;
    tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::info(std::string("audio: no sound device (") + SDL_GetError() + "); the game runs silent");
        return false;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    // SDL's dummy driver accepts a device and plays nowhere: that is no device.
    if (!name || std::strcmp(name, "dummy") == 0) {
        Log::info("audio: no sound device (SDL's dummy driver); the game runs silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
#ifdef __EMSCRIPTEN__
    resumeOnGesture();
#endif
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = BUFFER_FRAMES;
    want.callback = &Audio::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
        Log::info(std::string("audio: no sound device (") + SDL_GetError() + "); the game runs silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    sampleRate_ = have.freq;
    channels_ = have.channels;
    Log::info(std::string("audio: ") + name + " driver, " + std::to_string(have.freq) + " Hz, " +
              std::to_string(have.channels) + " channel(s)");
    SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
    return true;
}

const char* Audio::driver() const { return device_ != 0 ? SDL_GetCurrentAudioDriver() : nullptr; }

void Audio::lock() const {
    if (device_ != 0) SDL_LockAudioDevice(device_);
}

void Audio::unlock() const {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

int Audio::addClip(std::vector<float> samples) {
    lock();
    const int id = mixer_.addClip(std::move(samples));
    unlock();
    return id;
}

void Audio::play(int clip) {
    if (device_ == 0 || !enabled_ || paused_) return;
    lock();
    mixer_.play(clip);
    unlock();
}

void Audio::setVolume(float volume) {
    lock();
    mixer_.setVolume(volume);
    unlock();
}

void Audio::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) return;
    lock();
    mixer_.stopAll();
    unlock();
}

void Audio::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (device_ == 0) return;
    if (paused) {
        lock();
        mixer_.stopAll(); // a sound cut by the pause is not finished after it
        unlock();
    }
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

std::uint64_t Audio::started(int clip) const {
    lock();
    const std::uint64_t n = mixer_.started(clip);
    unlock();
    return n;
}

int Audio::voicesPlaying() const {
    lock();
    const int n = mixer_.voicesPlaying();
    unlock();
    return n;
}

void Audio::callback(void* self, std::uint8_t* stream, int bytes) {
    auto* a = static_cast<Audio*>(self);
    const int frames = bytes / int(sizeof(float)) / a->channels_;
    a->mixer_.mix(reinterpret_cast<float*>(stream), frames, a->channels_);
}

} // namespace vl
