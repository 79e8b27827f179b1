#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

class Camera;
class GameObject;
class GameManager;
class Knight;

// Keeps the knights' name labels readable: each sits on the side of the body its spear
// is not on (below the knight while the spear points up), keeps its size on screen as
// the camera widens, and where two labels overlap the one farther from the player's
// knight (or from the middle of the view between matches) gives way and is hidden.
class NameLabels : public Behaviour<NameLabels> {
public:
    GameManager* match = nullptr;
    Knight* player = nullptr;
    Camera* camera = nullptr;
    float initialZoom = 10;
    float height = 0.85f; // letter height at the initial zoom, world units
    float offset = 1.25f; // from the knight's centre to the label's
    // The spear points up once the heading's upward part passes `flipUp`, and the label
    // comes back above once it falls under `flipDown`: no flicker on a level course.
    static constexpr float FLIP_UP = 0.35f;
    static constexpr float FLIP_DOWN = 0.15f;

    void start() override;
    void lateUpdate() override;
    void remapReferences(const ReferenceMap& m) override;

    // Whether a knight heading along `heading` shows its label below it, given where it was.
    [[nodiscard]] static bool labelBelow(Vec2 heading, bool wasBelow);

private:
    struct Entry {
        const GameObject* object = nullptr; // the pool copy the knight was read from
        Knight* knight = nullptr;
        bool below = false;
        float distance = 0;
        Vec2 centre, half; // the label's box, world units
    };
    void fieldKnights();
    // The part of the world a label can be seen in this frame (its centre and half size),
    // or false when no view is known.
    [[nodiscard]] bool viewBox(Vec2 focus, Vec2& centre, Vec2& half) const;

    std::vector<Entry> entries_;
    std::vector<Entry*> order_; // nearest first
    std::vector<const Entry*> shown_;
};

} // namespace vl
