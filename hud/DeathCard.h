#pragma once

#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"

namespace vl {

class CameraFollow;
class GameManager;
class GameObject;
class Knight;
class UIText;

// How the player died: notes the killer, turns the camera onto it and fills the card
// beside the records. It only reads the match, so the game over runs untouched.
class DeathCard : public Behaviour<DeathCard> {
public:
    GameManager* match = nullptr;
    Knight* player = nullptr;
    CameraFollow* camera = nullptr;
    GameObject* card = nullptr; // shown once there is a death to tell
    UIText* killerName = nullptr;
    UIText* killerSpear = nullptr;
    UIText* rank = nullptr;
    UIText* largestSpear = nullptr;
    UIText* kills = nullptr;
    UIText* score = nullptr;
    UIText* time = nullptr;
    Color background{0.09f, 0.12f, 0.17f, 1}; // the card's, which the killer's name must stand out from

    // The killer's colour lightened, its hue kept, until it reads on the background
    // (a contrast of 4.5 to 1 and more).
    [[nodiscard]] static Color readableOn(Color c, Color background);
    [[nodiscard]] static float contrast(Color a, Color b);
    // The killer's spear as a player says it: "with a short spear" to "with a giant spear".
    [[nodiscard]] static std::string_view spearInWords(float spearSize, float initialSpearSize);

    // What the card shows, for the tests and the headless summary.
    struct Report {
        std::string killer;
        Color killerColor;
        float killerSpear = 0;
        int bestRank = 0;
        float largestSpear = 0;
        int kills = 0, score = 0, seconds = 0;
    };
    [[nodiscard]] const Report& report() const { return report_; }
    // Tells a death of another scene (the match watched again before this one began).
    void show(const Report& r);
    // The knight the camera watches while the player's death plays out, or null.
    [[nodiscard]] const GameObject* watching() const { return killer_; }

    void awake() override;
    void update() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& m) override;

private:
    void matchStarted();
    void speared(Knight& victim, Knight& killer);
    void matchEnded();
    void writeCard();
    void setText(UIText* label, std::string_view prefix, long long whole, int tenths,
                 std::string_view suffix);

    Report report_;
    int bestRank_ = 0;
    float largest_ = 0;
    GameObject* killer_ = nullptr;
    std::string scratch_;
    Event<>::Token startToken_ = 0, endToken_ = 0;
    Event<Knight&, Knight&>::Token spearToken_ = 0;
};

} // namespace vl
