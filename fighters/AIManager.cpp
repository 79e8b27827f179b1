#include "fighters/AIManager.h"

#include <algorithm>

#include "base/MatchSetup.h"
#include "base/PoolManager.h"
#include "platform/engine/GameObject.h"

namespace vl {

AIManager* AIManager::Instance = nullptr;

void AIManager::awake() {
    if (Instance == nullptr) {
        Instance = this;
    } else {
        gameObject()->removeComponent(this);
        return;
    }
    // The match registers every bot and the player once, at scene start.
    knights.reserve(MatchSetup::BOT_COUNT + 1);
    locations.reserve(MatchSetup::BOT_COUNT + 1);
}

void AIManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void AIManager::remapReferences(const ReferenceMap& map) {
    for (GameObject*& k : knights)
        map(k);
    map(nearestBoostPiece);
}

void AIManager::updatePosition(GameObject* fighter) {
    if (!fighter) return;
    const std::string& name = fighter->name();
    const size_t count = std::min(knights.size(), locations.size());
    for (size_t i = 0; i < count; ++i) {
        if (knights[i]->name() == name) locations[i] = fighter->position();
    }
}

GameObject* AIManager::requestCloserKnight(GameObject* asker) {
    if (!asker) return nullptr;
    const std::string& askerName = asker->name();
    const Vec2 own = asker->position().xy();
    auto squaredDistance = [&](size_t i) { return (locations[i].xy() - own).sqrLength(); };

    const size_t count = std::min(knights.size(), locations.size());
    // The first entry is the first candidate even when inactive; only the asker is skipped.
    const size_t first = (count > 0 && knights[0]->name() == askerName) ? 1 : 0;
    if (first >= count) return nullptr; // nobody but the asker (or nobody at all) to offer

    GameObject* nearest = knights[first];
    float nearestDistance = squaredDistance(first);
    for (size_t i = 1; i < count; ++i) {
        GameObject* k = knights[i];
        if (k->name() == askerName || !k->activeInHierarchy()) continue;
        const float d = squaredDistance(i);
        if (d < nearestDistance) {
            nearest = k;
            nearestDistance = d;
        }
    }
    return nearest;
}

GameObject* AIManager::requestClosestBoostPiece(GameObject* asker) {
    if (!PoolManager::Instance || !asker) return nearestBoostPiece;
    const std::vector<GameObject*>& actives = PoolManager::Instance->activeList;
    if (actives.empty()) return nearestBoostPiece;
    const Vec2 own = asker->position().xy();

    nearestBoostPiece = actives[0];
    float nearestDistance = Vec2::distance(nearestBoostPiece->position().xy(), own);
    for (size_t i = 1; i < actives.size(); ++i) {
        GameObject* piece = actives[i];
        const float d = Vec2::distance(piece->position().xy(), own);
        if (d < nearestDistance) {
            nearestBoostPiece = piece;
            nearestDistance = d;
        }
    }
    return nearestBoostPiece;
}

} // namespace vl
