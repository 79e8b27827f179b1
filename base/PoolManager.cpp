/*
 * Hands out pre-made copies from named pools and takes them back by switching them on and off.
 * awake fills the pools, so it has to run before the first Spawn. Spawn takes a pool's first
 * inactive copy, and Despawn finds the way back by the piece's tag. A pool shares one activity
 * count with its copies: the result of a search is kept with the count it was made at, and the
 * next search starts from it only if the count still matches.
 */
#include "base/PoolManager.h"

#include <algorithm>
#include <functional>

#include "base/MatchSetup.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/render/Render.h"

namespace vl {

PoolManager* PoolManager::Instance = nullptr;

void PoolManager::ObjectPool::InitializePool(Scene& scene) {
    objectList_.clear();
    byAddress_.clear();
    const int count = std::max(0, maximumInstances);
    objectList_.reserve(static_cast<size_t>(count));
    // The copies are given this count's raw address, which stays the same when the pool object
    // itself is moved.
    activity_ = std::make_shared<std::uint64_t>(0);
    knownOn_ = 0;
    // No count reached in practice equals this, so the first search begins at copy 0.
    seen_ = ~std::uint64_t{0};
    holder_ = scene.createObject("[" + poolName + "]");
    // Without a template there is nothing to copy: the pool stays empty, as one of size 0.
    if (!prefab) return;
    for (int i = 0; i < count; ++i) {
        GameObject* copy = scene.instantiate(*prefab);
        copy->setActive(false);
        copy->setParent(holder_);
        copy->countActivityIn(activity_.get());
        objectList_.push_back(copy);
        byAddress_.emplace_back(copy, static_cast<std::uint32_t>(i));
    }
    // Sorted by address so that switchedOff can find a copy's place by binary search; std::less
    // orders unrelated pointers, which a plain < does not promise.
    std::sort(byAddress_.begin(), byAddress_.end(),
              [](const auto& a, const auto& b) { return std::less<const GameObject*>()(a.first, b.first); });
}

GameObject* PoolManager::ObjectPool::GetNextObject() const {
    // The copies known to be on are passed over without a look.
    size_t i = activity_ && *activity_ == seen_ ? knownOn_ : 0;
    for (; i < objectList_.size(); ++i) {
        if (!objectList_[i]->activeInHierarchy()) break;
    }
    // With copies 0 to 4 on and 5 off this becomes 5; with all on it becomes the list's size, and
    // the result is null.
    knownOn_ = i;
    seen_ = changes();
    return i < objectList_.size() ? objectList_[i] : nullptr;
}

// The start moves on by one only if seen_ was current before the switch and the count rose by
// exactly one, say from 7 to 8. If switching the copy on also switched another, the count rises
// further, seen_ stays behind, and the next search is a full one.
void PoolManager::ObjectPool::switchedOn(std::uint64_t changesBefore) const {
    if (seen_ != changesBefore || changes() != changesBefore + 1 || knownOn_ >= objectList_.size() ||
        !objectList_[knownOn_]->activeInHierarchy())
        return; // something else changed too: the next search starts from the first copy
    ++knownOn_;
    seen_ = changes();
}

void PoolManager::ObjectPool::switchedOff(const GameObject* copy, std::uint64_t changesBefore) const {
    if (seen_ != changesBefore || changes() != changesBefore + 1 || copy->activeInHierarchy()) return;
    auto it =
        std::lower_bound(byAddress_.begin(), byAddress_.end(), copy, [](const auto& e, const GameObject* o) {
            return std::less<const GameObject*>()(e.first, o);
        });
    if (it == byAddress_.end() || it->first != copy) return;
    // With knownOn_ at 9, switching off copy 4 brings it back to 4, while copy 12 leaves it at 9.
    knownOn_ = std::min(knownOn_, static_cast<size_t>(it->second));
    seen_ = changes();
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
    // Every listed copy can be in play at once; sized now so that spawning never grows it.
    size_t pieceCapacity = 0;
    for (const ObjectPool& pool : pools)
        if (pool.kind && pool.kind->listed) pieceCapacity += pool.objects().size();
    activeList.reserve(std::max(activeList.capacity(), pieceCapacity));
}

void PoolManager::onDestroy() {
    // A stray manager destroyed in awake must not clear the pointer to the live one.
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

const PieceKind* PoolManager::pieceKindTagged(const GameObject& piece) const {
    for (const ObjectPool& pool : pools)
        if (pool.kind && piece.compareTag(pool.kind->tag)) return pool.kind;
    return nullptr;
}

PoolManager::ObjectPool* PoolManager::piecePoolFor(const GameObject& obj) {
    for (ObjectPool& pool : pools) {
        if (!pool.kind) continue;
        if (obj.compareTag(pool.kind->tag) ||
            (!pool.kind->inertTag.empty() && obj.compareTag(pool.kind->inertTag)))
            return &pool;
    }
    return nullptr;
}

GameObject* PoolManager::Spawn(std::string_view poolName) {
    ObjectPool* pool = GetObjectPool(poolName);
    if (!pool) return nullptr;
    GameObject* copy = pool->GetNextObject();
    if (!copy) return nullptr;
    // Read before setActive, which raises the count; switchedOn needs the earlier value.
    const std::uint64_t before = pool->changes();
    copy->setActive(true);
    pool->switchedOn(before);
    if (pool->kind && pool->kind->listed) {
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
    // The place is drawn in the order x, y, z, before the colour, and even if the pool has no copy
    // left; another order would change what a seed gives.
    const float x = rng.range(minVector.x, maxVector.x);
    const float y = rng.range(minVector.y, maxVector.y);
    const float z = rng.range(minVector.z, maxVector.z);
    return Spawn(poolName, Vec3{x, y, z}, rotation);
}

void PoolManager::Despawn(GameObject* obj) {
    if (!obj) return;
    if (ObjectPool* pool = piecePoolFor(*obj)) {
        if (pool->kind->listed) {
            // A piece handed back twice is no longer listed, so the second call leaves the list
            // and its change count alone.
            if (auto it = std::find(activeList.begin(), activeList.end(), obj); it != activeList.end()) {
                activeList.erase(it);
                ++activeListChanges_;
            }
        }
        const std::uint64_t before = pool->changes();
        obj->setActive(false);
        pool->switchedOff(obj, before);
    } else if (obj->compareTag("Knight")) {
        // Off and on again: the knight's own enable step starts its next life in place.
        obj->setActive(false);
        obj->setActive(true);
    }
}

// The routine is started on the manager, not on the object; a null object is ignored only after
// the wait.
void PoolManager::Despawn(GameObject* obj, float delay) { startRoutine(despawnAfter(obj, delay)); }

Routine PoolManager::despawnAfter(GameObject* obj, float delay) {
    co_await waitSeconds(delay);
    Despawn(obj);
}

} // namespace vl
