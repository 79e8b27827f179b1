// The game's own sounds: made by the synthesiser, mixed over one another at one volume,
// and heard through SDL's disk driver, or silent, with one line in the log, without a
// device.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Synth.h"
#include "platform/engine/Log.h"

using namespace vl;
namespace fs = std::filesystem;

namespace {

constexpr int RATE = 44100;

// Takes absolute values, so a negative swing counts as much as a positive one; an empty vector
// gives 0.
float peak(const std::vector<float>& s) {
    float p = 0;
    for (float v : s)
        p = std::max(p, std::fabs(v));
    return p;
}

// The samples SDL's disk driver has written so far (32-bit floats, as the device asks).
std::vector<float> readSamples(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The division drops a trailing partial float, as the driver may be in the middle of a write:
    // 10 bytes give 2 floats. A file not yet created gives none.
    std::vector<float> out(bytes.size() / sizeof(float));
    // Copied as bytes, because a char buffer may not be read through a float pointer.
    std::copy_n(bytes.data(), out.size() * sizeof(float), reinterpret_cast<char*>(out.data()));
    return out;
}

// The audio driver named for the next device this process opens.
struct Driver {
    // SDL reads these variables when it opens its audio, so a Driver must be built before open()
    // is called.
    explicit Driver(const char* name, const std::string& file = {}) {
        ::setenv("SDL_AUDIODRIVER", name, 1);
        if (!file.empty()) ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    // Puts "dummy" in place rather than the earlier value, so a later test in this process does
    // not open a real device by default.
    ~Driver() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

} // namespace

// In each case the layer's fourth to seventh numbers add up to `seconds`: for the triangle 0.12 +
// 0.005 + 0.1 + 0.25 = 0.475.
TEST(Synth, EveryWaveRendersItsLengthWithinRangeAndTheSameEachTime) {
    struct Case {
        const char* title;
        SynthLayer layer;
        float seconds;
    } cases[] = {
        {"sine", {Wave::Sine, 880, 1320, 0, 0.002f, 0, 0.07f, 0.3f}, 0.072f},
        {"square", {Wave::Square, 440, 220, 0, 0.002f, 0.01f, 0.1f, 0.9f}, 0.112f},
        {"triangle, delayed", {Wave::Triangle, 523, 523, 0.12f, 0.005f, 0.1f, 0.25f, 0.35f}, 0.475f},
        {"noise", {Wave::Noise, 6000, 3000, 0, 0.001f, 0, 0.08f, 0.25f}, 0.081f},
        {"loud enough to clip", {Wave::Sine, 300, 300, 0, 0.01f, 0.05f, 0.05f, 4.0f}, 0.11f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::vector<float> s = Synth::render({c.layer}, RATE);
        // Two samples of slack cover rounding: 0.072 s at 44100 is 3175.2 samples.
        EXPECT_NEAR(static_cast<double>(s.size()), c.seconds * RATE, 2.0);
        EXPECT_GT(peak(s), 0.05f) << "heard";
        EXPECT_LE(peak(s), 1.0f) << "kept in range";
        // Compared float for float, so even the noise must come from a sequence that restarts with
        // each render.
        EXPECT_EQ(s, Synth::render({c.layer}, RATE)) << "the same sound every start-up";
        EXPECT_LT(std::fabs(s.back()), 0.02f) << "ends without a click";
    }
    EXPECT_TRUE(Synth::render({{Wave::Sine, 0, 440}}, RATE).empty()) << "a zero frequency is no sound";
}

TEST(Mixer, VoicesOverlapAtTheVolumeAndTheOldestGivesWayWhenAllAreBusy) {
    Mixer m;
    const int one = m.addClip(std::vector<float>(100, 0.25f));
    const int two = m.addClip(std::vector<float>(50, 0.5f));
    // Filled with 1 beforehand, so the zeros expected below show that the mixer overwrites the
    // buffer instead of adding to it.
    std::vector<float> out(2 * 200, 1.0f);

    m.play(one);
    m.play(two);
    m.setVolume(0.5f);
    m.mix(out.data(), 200, 2);
    // (0.25 + 0.5) * 0.5 = 0.375; by frame 60 only the first clip is left, 0.25 * 0.5 = 0.125.
    EXPECT_FLOAT_EQ(out[0], 0.375f) << "both, at half volume, on both channels";
    EXPECT_FLOAT_EQ(out[1], 0.375f);
    EXPECT_FLOAT_EQ(out[2 * 60], 0.125f) << "the short one has ended";
    EXPECT_FLOAT_EQ(out[2 * 150], 0.0f) << "both have ended";
    EXPECT_EQ(m.voicesPlaying(), 0);

    m.setVolume(1);
    // The three extra plays each take over a busy voice: the voice count stays at the limit while
    // started() still counts them, on top of the one play above.
    for (int i = 0; i < Mixer::MAX_VOICES + 3; ++i)
        m.play(two);
    EXPECT_EQ(m.voicesPlaying(), Mixer::MAX_VOICES);
    EXPECT_EQ(m.started(two), 1u + Mixer::MAX_VOICES + 3);
    m.mix(out.data(), 1, 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f) << "many loud voices are held at full scale";
    m.stopAll();
    // The voices were one frame into a 50-frame clip, so this silence comes from stopAll() and not
    // from clips running out.
    m.mix(out.data(), 10, 1);
    EXPECT_EQ(*std::max_element(out.begin(), out.begin() + 10), 0.0f);

    m.play(-1);
    m.play(7);
    EXPECT_EQ(m.voicesPlaying(), 0) << "an unknown clip plays nothing";
}

TEST(Audio, WithoutADeviceTheGameRunsSilentAndSaysSoOnce) {
    Driver driver("dummy");
    std::vector<std::string> lines;
    // The sink writes into `lines` by reference, so the old one has to be back before `lines` goes
    // out of scope.
    auto old = Log::setSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    {
        // Scoped so that the destructor also runs under the capturing sink; a line logged on
        // closing would count too.
        Audio a;
        EXPECT_FALSE(a.open());
        EXPECT_FALSE(a.open()) << "not tried again";
        EXPECT_TRUE(a.silent());
        const int clip = a.addClip(std::vector<float>(10, 0.5f));
        a.play(clip);
        a.setPaused(true);
        a.setPaused(false);
        EXPECT_EQ(a.started(clip), 0u);
    }
    // Restored before the ASSERT, which would leave the test early.
    Log::setSink(old);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("runs silent"), std::string::npos) << lines[0];
}

TEST(Audio, TheDiskDriverHearsAPlayedClipAtItsVolumeAndNothingWhilePausedOrOff) {
    // The process id keeps test runs going on side by side out of each other's file.
    const fs::path file = fs::temp_directory_path() / ("vl-audio-" + std::to_string(::getpid()) + ".raw");
    fs::remove(file);
    Driver driver("disk", file.string());
    Audio a;
    ASSERT_TRUE(a.open()) << SDL_GetError();
    EXPECT_STREQ(a.driver(), "disk");
    // Rendered at the device's own rate, known only once open() has succeeded. The sound lasts
    // 0.211 s.
    const int clip =
        a.addClip(Synth::render({{Wave::Square, 440, 440, 0, 0.001f, 0.2f, 0.01f, 1.0f}}, a.sampleRate()));
    a.setVolume(0.5f);
    // Waits until the driver has written `frames` more frames than `from`.
    auto written = [&](size_t from, size_t frames) {
        for (int i = 0; i < 300; ++i) {
            const std::vector<float> s = readSamples(file);
            if (s.size() >= from + frames) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return readSamples(file);
    };

    const size_t before = readSamples(file).size();
    a.play(clip);
    std::vector<float> s = written(before, size_t(a.sampleRate()) / 2);
    EXPECT_NEAR(peak(s), 0.35f, 0.01f) << "the square's level at half volume";

    a.setPaused(true);
    a.play(clip);
    // What the device had mixed before the pause may still be written; after it, silence.
    const size_t paused = written(0, 0).size() + 4096;
    s = written(paused, 8192);
    // The min keeps the start iterator inside the vector when the wait ran out early.
    EXPECT_EQ(peak(std::vector<float>(s.begin() + long(std::min(paused, s.size())), s.end())), 0.0f);
    EXPECT_EQ(a.started(clip), 1u) << "nothing starts while paused";

    a.setPaused(false);
    a.setEnabled(false);
    a.play(clip);
    EXPECT_EQ(a.started(clip), 1u) << "nor while switched off";
    a.setEnabled(true);
    a.play(clip);
    // Two and not four: the plays refused while paused or off were not kept for later.
    EXPECT_EQ(a.started(clip), 2u);
    fs::remove(file);
}
