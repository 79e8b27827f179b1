#pragma once

#include <array>
#include <vector>

#include "hud/OpenView.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/UI.h"

namespace vl {

class Camera;
class Canvas;
class GameManager;
class Knight;

// A bot off the screen heading for the player's knight, and near enough to matter, is
// shown by an arrow in its colour at the screen's edge, pointing to it: inside the safe
// part, clear of the panels. One hidden under a panel (they are opaque, so that no name
// shows through) gets its arrow at the panel's edge. The arrows are made with the HUD
// and only moved here.
class EdgeMarkers : public Behaviour<EdgeMarkers> {
public:
    static constexpr int MARKERS = 6;
    GameManager* match = nullptr;
    Knight* player = nullptr;
    Canvas* canvas = nullptr;
    GameObject* matchScreen = nullptr;                      // the markers' parent, shown in a match
    std::array<RectLayout*, MARKERS> markers{};             // each with an arrow icon
    std::array<RectLayout*, OpenView::MAX_PANELS> panels{}; // kept clear of
    float range = 32;                                       // world units from the player's knight
    float facing = 0.8f; // cosine: how straight at the player a bot must head
    float edgeGap = 6;   // reference units between a marker and the safe part's edge

    void lateUpdate() override;
    void remapReferences(const ReferenceMap& m) override;

    // Where a marker for a point `reach` away from `from` in the direction `dir` (a unit
    // vector, screen pixels, y down) sits: on the edge of `area` shrunk by `half`, or on the
    // point if nearer, moved in along the line out of every rect (each grown by `half`) it
    // would lie under.
    [[nodiscard]] static Vec2 edgeSpot(const Rect& area, Vec2 from, Vec2 dir, float reach, float half,
                                       const Rect* rects, int count);
    // The bots marked in the last frame, nearest first (null past the last).
    [[nodiscard]] const Knight* marked(int i) const { return marked_[static_cast<size_t>(i)]; }

private:
    void fieldKnights();
    std::vector<Knight*> knights_; // the Knight of each of the match's bots
    std::array<const Knight*, MARKERS> marked_{};
};

} // namespace vl
