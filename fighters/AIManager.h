#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// The registry of every fighter with its last reported position, and the nearest
// queries the fighters ask.
//
// The lists are index-paired and only ever appended to. A registry that offers no
// candidate (empty, or holding only the asker) answers the knight query with null.
class AIManager : public Behaviour<AIManager> {
public:
    static AIManager* Instance;

    std::vector<GameObject*> knights;
    std::vector<Vec3> locations;
    // The last piece answered, given again while no piece is in play.
    GameObject* nearestBoostPiece = nullptr;

    void awake() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& map) override;

    // Records the fighter's current position in every entry that bears its name.
    void updatePosition(GameObject* fighter);
    // The nearest other active fighter by recorded position; null when there is none to offer.
    GameObject* requestCloserKnight(GameObject* asker);
    // The nearest piece in play by live position; the previous answer when none is in play.
    GameObject* requestClosestBoostPiece(GameObject* asker);
};

} // namespace vl
