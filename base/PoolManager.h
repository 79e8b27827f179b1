#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// Named pools of pre-made scene objects, so that a match creates and destroys none.
class PoolManager : public Behaviour<PoolManager> {
public:
    class ObjectPool {
    public:
        GameObject* prefab = nullptr; // the template
        int maximumInstances = 0;
        std::string poolName;

        [[nodiscard]] int MaximumInstances() const { return maximumInstances; }
        [[nodiscard]] const std::string& PoolName() const { return poolName; }
        void setPoolName(std::string_view name) { poolName.assign(name); }

        // Makes the holder "[poolName]" at the scene root and fills it with inactive copies.
        void InitializePool(Scene& scene);
        // The first copy, in creation order, that is not active in the hierarchy.
        [[nodiscard]] GameObject* GetNextObject() const;
        [[nodiscard]] const std::vector<GameObject*>& objects() const { return objectList_; }
        [[nodiscard]] GameObject* holder() const { return holder_; }

    private:
        std::vector<GameObject*> objectList_;
        GameObject* holder_ = nullptr;
    };

    static PoolManager* Instance;
    std::vector<ObjectPool> pools;
    // Pieces taken from "BoostPiece" and not yet handed back, in the order they were
    // taken. Changed only by Spawn and Despawn, which count every change.
    std::vector<GameObject*> activeList;
    [[nodiscard]] std::uint64_t activeListChanges() const { return activeListChanges_; }

    void awake() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& map) override;

    GameObject* Spawn(std::string_view poolName);
    GameObject* Spawn(std::string_view poolName, Vec3 position, Quat rotation);
    GameObject* Spawn(std::string_view poolName, Vec3 minVector, Vec3 maxVector, Quat rotation);
    void Despawn(GameObject* obj);
    void Despawn(GameObject* obj, float delay);
    [[nodiscard]] ObjectPool* GetObjectPool(std::string_view poolName);

private:
    Routine despawnAfter(GameObject* obj, float delay);

    std::uint64_t activeListChanges_ = 0;
};

} // namespace vl
