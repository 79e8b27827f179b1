#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// The registry of every fighter with its last reported position, and the nearest
// queries the fighters ask.
class AIManager : public Behaviour<AIManager> {
public:
    static AIManager* Instance;

    std::vector<GameObject*> knights;
    std::vector<Vec3> locations;

    // Scratch of the queries.
    const std::string* myName = nullptr;
    float xlocation = 0, ylocation = 0;
    float nearestDistance = 0;
    GameObject* nearestPudge = nullptr;
    const std::vector<GameObject*>* actives = nullptr;
    float xlocation1 = 0, ylocation1 = 0;
    float nearestDistance1 = 0;
    GameObject* nearestBoostPiece = nullptr;

    void awake() override;
    void onDestroy() override;

    void updatePosition(GameObject* myPudge);
    GameObject* requestCloserPudge(GameObject* myKnight);
    GameObject* requestClosestBoostPiece(GameObject* myKnight);
};

} // namespace vl
