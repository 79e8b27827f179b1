/*
 * Answers two nearest-neighbour queries with linear scans. Fighters sit in two parallel lists,
 * where index i in knights and index i in locations belong together. updatePosition writes a
 * fighter's stored position, and requestCloserPudge measures against those stored values, so its
 * answer is as fresh as the last reports. Boost pieces are measured at their live positions
 * instead.
 */
#include "steering/AIManager.h"

#include <algorithm>

#include "match/GameManager.h"
#include "match/PoolManager.h"
#include "platform/engine/GameObject.h"

namespace vl {

AIManager* AIManager::Instance = nullptr;

void AIManager::awake() {
    if (Instance == nullptr) {
        Instance = this;
    } else {
        // Takes off this component but leaves its object in the scene; the first instance stays in
        // charge.
        gameObject()->removeComponent(this);
        return;
    }
    // The match registers every bot and the player once, at scene start.
    knights.reserve(GameManager::NUMBER_OF_KNIGHTS + 1);
    locations.reserve(GameManager::NUMBER_OF_KNIGHTS + 1);
}

void AIManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void AIManager::remapReferences(const ReferenceMap& map) {
    // The pointers are rewritten in place. myName and actives need no mapping, because a query
    // sets them before it reads them.
    for (GameObject*& k : knights)
        map(k);
    map(nearestPudge);
    map(nearestBoostPiece);
}

void AIManager::updatePosition(GameObject* myPudge) {
    if (!myPudge) return;
    const std::string& name = myPudge->name();
    // The shorter length bounds the scan, so a fighter without a stored position yet is not
    // indexed.
    const size_t count = std::min(knights.size(), locations.size());
    for (size_t i = 0; i < count; ++i) {
        // Matching is by name, so fighters sharing a name would overwrite each other's stored
        // position.
        if (knights[i]->name() == name) locations[i] = myPudge->position();
    }
}

GameObject* AIManager::requestCloserPudge(GameObject* myKnight) {
    if (!myKnight) return nullptr;
    myName = &myKnight->name();
    const Vec3 own = myKnight->position();
    xlocation = own.x;
    ylocation = own.y;

    const size_t count = std::min(knights.size(), locations.size());
    const size_t c = (count > 0 && knights[0]->name() == *myName) ? 1 : 0;
    if (c >= count) {
        // Nobody but the asker (or nobody at all) to offer.
        nearestPudge = nullptr;
        return nullptr;
    }
    nearestPudge = knights[c];
    float dx = locations[c].x - xlocation;
    float dy = locations[c].y - ylocation;
    // Squared distance is enough for comparing and saves a root: an offset of (3, 4) is kept as
    // 25.
    nearestDistance = dx * dx + dy * dy;

    for (size_t i = 1; i < count; ++i) {
        GameObject* k = knights[i];
        if (k->name() == *myName || !k->activeInHierarchy()) continue;
        dx = locations[i].x - xlocation;
        dy = locations[i].y - ylocation;
        const float d = dx * dx + dy * dy;
        // On a tie the earlier entry stays.
        if (d < nearestDistance) {
            nearestPudge = k;
            nearestDistance = d;
        }
    }
    return nearestPudge;
}

GameObject* AIManager::requestClosestBoostPiece(GameObject* myKnight) {
    // With no pool, asker or active piece, the previous answer is returned unchanged.
    if (!PoolManager::Instance || !myKnight) return nearestBoostPiece;
    actives = &PoolManager::Instance->activeList;
    if (actives->empty()) return nearestBoostPiece;
    const Vec3 own = myKnight->position();
    xlocation1 = own.x;
    ylocation1 = own.y;
    const Vec2 asker{xlocation1, ylocation1};

    nearestBoostPiece = (*actives)[0];
    nearestDistance1 = Vec2::distance(nearestBoostPiece->position().xy(), asker);
    for (size_t i = 1; i < actives->size(); ++i) {
        GameObject* piece = (*actives)[i];
        const float d = Vec2::distance(piece->position().xy(), asker);
        if (d < nearestDistance1) {
            nearestBoostPiece = piece;
            nearestDistance1 = d;
        }
    }
    return nearestBoostPiece;
}

} // namespace vl
