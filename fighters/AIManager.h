#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fighters/NearestGrid.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

// The registry of every fighter with its last reported position, and the nearest
// queries the fighters ask.
//
// The lists are index-paired and only ever appended to (through add). Fighters that
// share a name share one identity: a report reaches every entry of that name, and an
// asker is never offered an entry of its own name. A registry that offers no
// candidate (empty, or holding only the asker) answers the knight query with null.
//
// The answers are those of a scan over every entry (or piece) in order, with strict
// comparisons; a grid of cells only spares looking at the far ones. Entries bearing
// one name are kept in groups, redrawn whenever an object of the scene is renamed.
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

    // Appends a fighter at its current position.
    void add(GameObject* fighter);
    // Forgets every fighter.
    void clear();
    void reserve(std::size_t fighters);

    // Records the fighter's current position in every entry that bears its name.
    void updatePosition(GameObject* fighter);
    // The same, with the fighter's own index in the registry kept by the caller (-1 at
    // first): looked up once, then the report goes straight to the entry.
    void updatePosition(GameObject* fighter, int& slot);
    // The nearest other active fighter by recorded position; null when there is none to offer.
    GameObject* requestCloserKnight(GameObject* asker);
    GameObject* requestCloserKnight(GameObject* asker, int& slot);
    // The nearest piece in play by live position; the previous answer when none is in play.
    GameObject* requestClosestBoostPiece(GameObject* asker);

private:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    [[nodiscard]] std::size_t count() const { return std::min(knights.size(), locations.size()); }
    // Groups and grid brought up to the lists and to the names of the scene.
    void refresh();
    void regroup();
    void reindexKnights();
    void reindexPieces(const std::vector<GameObject*>& actives);
    // The entry of this object, or NONE.
    [[nodiscard]] std::uint32_t entryOf(const GameObject* fighter, int& slot) const;
    // The group of entries bearing this fighter's name, or NONE when no entry bears it.
    [[nodiscard]] std::uint32_t groupOf(const GameObject* fighter, int& slot) const;
    [[nodiscard]] GameObject* closerKnightByScan(const GameObject* asker, std::uint32_t askerGroup) const;

    // Name groups: a group id per entry, and each group's entries in a ring.
    std::vector<std::uint32_t> group_;
    std::vector<std::uint32_t> nextOfGroup_;
    std::vector<std::uint32_t> byName_;                                 // entries in name order
    std::vector<std::pair<const GameObject*, std::uint32_t>> byObject_; // entries by object address
    std::size_t grouped_ = 0;
    std::uint64_t renamesSeen_ = 0;
    bool groupsValid_ = false;

    NearestGrid knightGrid_;
    std::size_t knightsIndexed_ = 0;
    bool knightsValid_ = false;

    NearestGrid pieceGrid_;
    std::vector<Vec2> pieceScratch_;
    const void* piecesOf_ = nullptr; // the pool whose active list the grid holds
    std::uint64_t pieceListSeen_ = 0;
    std::uint64_t pieceMovesSeen_ = 0;
    bool piecesValid_ = false;
};

} // namespace vl
