#include "base/PoolManager.h"

#include <algorithm>

#include "base/MatchSetup.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/render/Render.h"

namespace vl {

namespace {
constexpr std::string_view kPiecePool = "BoostPiece";
} // namespace

PoolManager* PoolManager::Instance = nullptr;

void PoolManager::ObjectPool::InitializePool(Scene& scene) {
    objectList_.clear();
    const int count = std::max(0, maximumInstances);
    objectList_.reserve(static_cast<size_t>(count));
    holder_ = scene.createObject("[" + poolName + "]");
    // Without a template there is nothing to copy: the pool stays empty, as one of size 0.
    if (!prefab) return;
    for (int i = 0; i < count; ++i) {
        GameObject* copy = scene.instantiate(*prefab);
        copy->setActive(false);
        copy->setParent(holder_);
        objectList_.push_back(copy);
    }
}

GameObject* PoolManager::ObjectPool::GetNextObject() const {
    for (GameObject* o : objectList_) {
        if (!o->activeInHierarchy()) return o;
    }
    return nullptr;
}

void PoolManager::awake() {
    if (Instance == nullptr) {
        Instance = this;
    } else {
        // A stray copy would fill holders nobody can reach: remove it before it makes any.
        scene()->destroy(gameObject());
        return;
    }
    for (ObjectPool& pool : pools)
        pool.InitializePool(*scene());
    // Every piece copy can be in play at once; sized now so that spawning never grows it.
    size_t pieceCapacity = 0;
    if (ObjectPool* pieces = GetObjectPool(kPiecePool)) pieceCapacity = pieces->objects().size();
    activeList.reserve(std::max(activeList.capacity(), pieceCapacity));
}

void PoolManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void PoolManager::remapReferences(const ReferenceMap& map) {
    for (ObjectPool& pool : pools)
        map(pool.prefab);
    for (GameObject*& o : activeList)
        map(o);
}

PoolManager::ObjectPool* PoolManager::GetObjectPool(std::string_view poolName) {
    for (ObjectPool& pool : pools) {
        if (pool.poolName == poolName) return &pool;
    }
    return nullptr;
}

GameObject* PoolManager::Spawn(std::string_view poolName) {
    ObjectPool* pool = GetObjectPool(poolName);
    if (!pool) return nullptr;
    GameObject* copy = pool->GetNextObject();
    if (!copy) return nullptr;
    copy->setActive(true);
    if (poolName == kPiecePool) {
        activeList.push_back(copy);
        ++activeListChanges_;
        if (auto* sprite = copy->getComponent<Sprite>(); sprite && MatchSetup::current) {
            sprite->color = MatchSetup::current->randomKnightColor(random());
        }
    }
    return copy;
}

GameObject* PoolManager::Spawn(std::string_view poolName, Vec3 position, Quat rotation) {
    GameObject* copy = Spawn(poolName);
    if (copy) {
        copy->setPosition(position);
        copy->setRotation(rotation);
    }
    return copy;
}

GameObject* PoolManager::Spawn(std::string_view poolName, Vec3 minVector, Vec3 maxVector, Quat rotation) {
    Random& rng = random();
    const float x = rng.range(minVector.x, maxVector.x);
    const float y = rng.range(minVector.y, maxVector.y);
    const float z = rng.range(minVector.z, maxVector.z);
    return Spawn(poolName, Vec3{x, y, z}, rotation);
}

void PoolManager::Despawn(GameObject* obj) {
    if (!obj) return;
    if (obj->compareTag("BoostPiece") || obj->compareTag("NaturelPiece")) {
        if (auto it = std::find(activeList.begin(), activeList.end(), obj); it != activeList.end()) {
            activeList.erase(it);
            ++activeListChanges_;
        }
        obj->setActive(false);
    } else if (obj->compareTag("Knight")) {
        // Off and on again: the knight's own enable step starts its next life in place.
        obj->setActive(false);
        obj->setActive(true);
    }
}

void PoolManager::Despawn(GameObject* obj, float delay) { startRoutine(despawnAfter(obj, delay)); }

Routine PoolManager::despawnAfter(GameObject* obj, float delay) {
    co_await waitSeconds(delay);
    Despawn(obj);
}

} // namespace vl
