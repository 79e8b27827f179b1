#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace vl {

class Brain;
class Knight;

// Watches a running match for the headless summary: kills, boosts, bot states,
// edge visits, pieces in play, and whether any fighter ever left the arena or
// held a position that is not a finite number.
class MatchStats : public Behaviour<MatchStats> {
public:
    std::uint64_t frames = 0;
    std::uint64_t kills = 0;
    std::uint64_t boostsStarted = 0;
    std::uint64_t edgeFrames = 0; // bot-frames spent in an edge zone
    std::uint64_t edgeEntries = 0;
    std::uint64_t farmingEntries = 0;
    std::uint64_t targettingEntries = 0;
    std::uint64_t outOfBounds = 0; // fighter-frames outside the arena bounds
    std::uint64_t notFinite = 0;   // fighter- or piece-frames with a non-finite position
    std::uint64_t matchesEnded = 0;
    // The records of the match that ended last, as its game over stored them.
    int lastKills = 0, lastScore = 0, lastSeconds = 0;
    float largestSpear = 0;
    std::size_t mostPiecesInPlay = 0;
    double simulatedSeconds = 0;
    // Every frame's fighters (life, place, turn, spear, score) and pieces in play, folded
    // in order: two runs that differ anywhere in any frame differ here.
    std::uint64_t transformHash = 0xcbf29ce484222325ull;

    // Pools: every copy still under its holder, the active piece list exactly the
    // active piece copies, every knight copy in use. Empty when all holds.
    [[nodiscard]] std::string poolProblems() const;

    // The fighters in the order they are hashed (the bots, then the player), each one's
    // place, turn, spear, score and life folded into 16 bits: where two runs part.
    [[nodiscard]] std::size_t fighterCount() const { return fighters_.size(); }
    [[nodiscard]] std::uint16_t fighterDigest(std::size_t i) const;
    [[nodiscard]] std::string fighterName(std::size_t i) const;

    void start() override;
    void lateUpdate() override;

private:
    void hashFrame();

    struct Seen {
        const Brain* brain = nullptr; // a bot's; null for the player
        bool dead = false, boosting = false, edge = false;
        int state = 0;
    };
    std::vector<Knight*> fighters_;
    std::vector<Seen> seen_;
    bool playerWasActive_ = false;
    float survived_ = 0; // the player's time alive this match, seen while it played
};

} // namespace vl
