#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Random.h"

namespace vl {

class Game;

class Button;
class MatchRecorder;

// Plays the game through the same named axes and button a person uses: closes the
// how-to-play card and presses play on the records screen, closes an advertisement
// after looking at it, steers with a seeded script that keeps off the edges, and
// boosts now and then.
class Autopilot : public Behaviour<Autopilot> {
public:
    Button* playButton = nullptr;
    Button* biggerStartButton = nullptr;
    MatchRecorder* recorder = nullptr; // keeps the presses in the run's record
    int matchesToPlay = -1;            // -1: no limit
    int matchesStarted = 0;
    int adsClosed = 0;
    float menuDelay = 1.0f; // seconds on the records screen before pressing play
    // Frames an advertisement stays before it is closed: counted in frames, since the
    // game's clock holds still beneath it.
    int adFrames = 60;

    explicit Autopilot(std::uint64_t seed = 1) : rng_(seed) {}
    void update() override;
    void remapReferences(const ReferenceMap& m) override;

private:
    void press(Button& b);
    Random rng_;
    float menuTimer_ = 0;
    int adTimer_ = 0;
    float turnTimer_ = 0;
    float boostTimer_ = 0;
    float boostHold_ = 0;
    Vec2 wish_{0, 1};
};

// An autopilot on the game's scene, pressing the game's play and bigger-start buttons.
Autopilot* addAutopilot(Game& game, std::uint64_t seed, int matchesToPlay = -1);

} // namespace vl
