#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/PieceKind.h"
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
        const PieceKind* kind = nullptr; // the kind of piece it holds; none for knights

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
        friend class PoolManager;
        // After Spawn switched the copy GetNextObject found on, or Despawn switched one
        // off: when that was the only change of any copy since the last look, the
        // next search need not start from the first copy again.
        void switchedOn(std::uint64_t changesBefore) const;
        void switchedOff(const GameObject* copy, std::uint64_t changesBefore) const;
        [[nodiscard]] std::uint64_t changes() const { return activity_ ? *activity_ : 0; }

        std::vector<GameObject*> objectList_;
        GameObject* holder_ = nullptr;
        // Every copy counts its changes of activity here. The copies before knownOn_
        // were all active when the count stood at seen_.
        std::shared_ptr<std::uint64_t> activity_;
        std::vector<std::pair<const GameObject*, std::uint32_t>> byAddress_; // copy -> place
        mutable std::size_t knownOn_ = 0;
        mutable std::uint64_t seen_ = ~std::uint64_t{0};
    };

    static PoolManager* Instance;
    std::vector<ObjectPool> pools;
    // Pieces taken from the pools of listed kinds and not yet handed back, in the order
    // they were taken. Changed only by Spawn and Despawn, which count every change.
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
    // The kind of a pool whose copies carry `piece`'s tag; none for an inert tag.
    [[nodiscard]] const PieceKind* pieceKindTagged(const GameObject& piece) const;

private:
    // The pool `obj` goes back to as a piece, by its tag or its kind's inert tag.
    [[nodiscard]] ObjectPool* piecePoolFor(const GameObject& obj);
    Routine despawnAfter(GameObject* obj, float delay);

    std::uint64_t activeListChanges_ = 0;
};

} // namespace vl
