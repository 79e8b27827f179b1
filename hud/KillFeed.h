#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"

namespace vl {

class Knight;
class UIText;

// A short line for each of the player's kills ("You speared Orrin") and for the
// player's death ("Orrin speared you"), newest on top, each fading out after a few
// seconds. The lines are built once; a kill only rewrites the text of one of them.
class KillFeed : public Behaviour<KillFeed> {
public:
    static constexpr int LINES = 4;
    // The two lines, around a name: a kill, and the player's death.
    static constexpr std::string_view KILL_BEFORE = "You speared ";
    static constexpr std::string_view DEATH_AFTER = " speared you";
    Knight* player = nullptr;
    std::array<UIText*, LINES> lines{}; // top first
    float holdSeconds = 3.0f;
    float fadeSeconds = 1.0f;
    Color killColor = Color::white();
    Color deathColor = Color::white();

    void awake() override;
    void update() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& m) override;

    // The feed as it shows now, newest first (tests, the summary).
    [[nodiscard]] std::string_view line(int i) const { return entries_[static_cast<size_t>(i)].text; }
    void clear();

private:
    struct Entry {
        std::string text;
        Color color;
        float age = 1e9f; // seconds shown; beyond hold + fade it is gone
    };
    void speared(Knight& victim, Knight& killer);
    void push(std::string_view a, std::string_view b, Color color);
    void show();

    std::array<Entry, LINES> entries_{};
    Event<Knight&, Knight&>::Token token_ = 0;
    Event<>::Token startToken_ = 0;
};

} // namespace vl
