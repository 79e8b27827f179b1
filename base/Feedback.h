#pragma once

namespace vl {

// What the player hears and feels of the match. The game's components name the
// moment; the app turns it into a sound or a buzz, or into nothing.
enum class Cue { PieceCollected, Kill, PlayerDeath, BoostStarted, ButtonPressed, MatchStart };
inline constexpr int CUE_COUNT = 6;

// The player's choice in the settings, kept in the stored preferences.
struct FeedbackChoice {
    static constexpr int VOLUME_STEP = 10; // percent
    static constexpr int DEFAULT_VOLUME = 80;
    bool sound = true;
    int volume = DEFAULT_VOLUME; // effects volume, percent
    bool vibration = true;

    [[nodiscard]] static FeedbackChoice stored();
    void store() const;
    [[nodiscard]] FeedbackChoice withVolumeStep(int steps) const;
};

// Implemented by the app over the platform's audio; the match never waits on it, never
// draws from its random source and runs the same without one.
class Feedback {
public:
    static inline Feedback* current = nullptr;
    static void cue(Cue c) {
        if (current) current->play(c);
    }
    // Stores the choice and has it heard at once.
    static void choose(const FeedbackChoice& choice);

    virtual void play(Cue c) = 0;
    virtual void apply(const FeedbackChoice& choice) = 0;

protected:
    ~Feedback() = default;
};

} // namespace vl
