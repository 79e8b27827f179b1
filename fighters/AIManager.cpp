#include "fighters/AIManager.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "base/MatchSetup.h"
#include "base/PoolManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace vl {

namespace {

// The searches stop once nothing unvisited can come as near as the best so far. The
// distances are floats while the reach is exact: this margin, far above a float's
// rounding, keeps an unvisited point that rounds down from ever tying the best.
constexpr double REACH_MARGIN = 1e-5;
// Below this many pieces one scan costs less than laying the grid again, which the
// pieces' moves ask for about every frame.
constexpr std::size_t PIECE_GRID_FROM = 128;

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The box the grid is laid over: the arena, and any point that lies outside it.
template <typename PointAt> void boundsOf(std::size_t count, PointAt pointAt, Vec2& min, Vec2& max) {
    if (const MatchSetup* setup = MatchSetup::current) {
        min = {setup->arena.minX, setup->arena.minY};
        max = {setup->arena.maxX, setup->arena.maxY};
    } else {
        min = {INFINITY, INFINITY};
        max = {-INFINITY, -INFINITY};
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 p = pointAt(i);
        if (!finite(p)) continue;
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    if (!(min.x <= max.x) || !(min.y <= max.y)) min = max = {0, 0};
}

} // namespace

AIManager* AIManager::Instance = nullptr;

void AIManager::awake() {
    if (Instance == nullptr) {
        Instance = this;
    } else {
        gameObject()->removeComponent(this);
        return;
    }
    // The match registers every bot and the player once, at scene start.
    const MatchSetup* setup = MatchSetup::current;
    reserve(static_cast<std::size_t>(std::max(0, setup ? setup->botCount : MatchSetup::BASE_BOT_COUNT)) + 1);
}

void AIManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void AIManager::remapReferences(const ReferenceMap& map) {
    for (GameObject*& k : knights)
        map(k);
    map(nearestBoostPiece);
    groupsValid_ = knightsValid_ = piecesValid_ = false;
}

void AIManager::reserve(std::size_t fighters) {
    knights.reserve(fighters);
    locations.reserve(fighters);
    group_.reserve(fighters);
    nextOfGroup_.reserve(fighters);
    byName_.reserve(fighters);
    byObject_.reserve(fighters);
}

void AIManager::add(GameObject* fighter) {
    if (!fighter) return;
    knights.push_back(fighter);
    locations.push_back(fighter->position());
}

void AIManager::clear() {
    knights.clear();
    locations.clear();
    groupsValid_ = knightsValid_ = false;
}

// ---- Bookkeeping ----------------------------------------------------------------

void AIManager::refresh() {
    const std::size_t n = count();
    if (!groupsValid_ || grouped_ != n || renamesSeen_ != scene()->lastRename()) regroup();
    if (!knightsValid_ || knightsIndexed_ != n) reindexKnights();
}

void AIManager::regroup() {
    const std::size_t n = count();
    byName_.resize(n);
    std::iota(byName_.begin(), byName_.end(), 0u);
    std::sort(byName_.begin(), byName_.end(), [this](std::uint32_t a, std::uint32_t b) {
        const int order = knights[a]->name().compare(knights[b]->name());
        return order != 0 ? order < 0 : a < b;
    });
    group_.assign(n, NONE);
    nextOfGroup_.assign(n, NONE);
    for (std::size_t start = 0; start < n;) {
        std::size_t end = start + 1;
        while (end < n && knights[byName_[end]]->name() == knights[byName_[start]]->name())
            ++end;
        for (std::size_t k = start; k < end; ++k) {
            group_[byName_[k]] = static_cast<std::uint32_t>(start);
            nextOfGroup_[byName_[k]] = byName_[k + 1 < end ? k + 1 : start];
        }
        start = end;
    }
    byObject_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        byObject_[i] = {knights[i], static_cast<std::uint32_t>(i)};
    std::sort(byObject_.begin(), byObject_.end(), [](const auto& a, const auto& b) {
        return std::less<const GameObject*>()(a.first, b.first) ||
               (a.first == b.first && a.second < b.second);
    });
    grouped_ = n;
    renamesSeen_ = scene()->lastRename();
    groupsValid_ = true;
}

void AIManager::reindexKnights() {
    const std::size_t n = count();
    Vec2 min, max;
    boundsOf(
        n, [this](std::size_t i) { return locations[i].xy(); }, min, max);
    knightGrid_.reset(min, max, n, locations.capacity());
    for (std::size_t i = 0; i < n; ++i)
        knightGrid_.place(static_cast<std::uint32_t>(i), locations[i].xy());
    knightsIndexed_ = n;
    knightsValid_ = true;
}

void AIManager::reindexPieces(const std::vector<GameObject*>& actives) {
    const std::size_t n = actives.size();
    pieceScratch_.reserve(actives.capacity());
    pieceScratch_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        pieceScratch_[i] = actives[i]->position().xy();
        // Their moves (and their holders') tell the grid to look again.
        for (GameObject* o = actives[i]; o && !o->movesWatched(); o = o->parent())
            o->watchMoves();
    }
    Vec2 min, max;
    boundsOf(
        n, [this](std::size_t i) { return pieceScratch_[i]; }, min, max);
    pieceGrid_.reset(min, max, n, actives.capacity());
    for (std::size_t i = 0; i < n; ++i)
        pieceGrid_.place(static_cast<std::uint32_t>(i), pieceScratch_[i]);
    piecesOf_ = PoolManager::Instance;
    pieceListSeen_ = PoolManager::Instance->activeListChanges();
    pieceMovesSeen_ = scene()->lastWatchedMove();
    piecesValid_ = true;
}

std::uint32_t AIManager::entryOf(const GameObject* fighter, int& slot) const {
    const std::size_t n = count();
    if (slot >= 0 && static_cast<std::size_t>(slot) < n && knights[static_cast<std::size_t>(slot)] == fighter)
        return static_cast<std::uint32_t>(slot);
    auto it =
        std::lower_bound(byObject_.begin(), byObject_.end(), fighter, [](const auto& e, const GameObject* o) {
            return std::less<const GameObject*>()(e.first, o);
        });
    if (it == byObject_.end() || it->first != fighter) return NONE;
    slot = static_cast<int>(it->second);
    return it->second;
}

std::uint32_t AIManager::groupOf(const GameObject* fighter, int& slot) const {
    if (const std::uint32_t e = entryOf(fighter, slot); e != NONE) return group_[e];
    // Not in the registry: the entries bearing its name, if any.
    const std::string& name = fighter->name();
    auto it =
        std::lower_bound(byName_.begin(), byName_.end(), name,
                         [this](std::uint32_t e, const std::string& n) { return knights[e]->name() < n; });
    if (it == byName_.end() || knights[*it]->name() != name) return NONE;
    return group_[*it];
}

// ---- Queries --------------------------------------------------------------------

void AIManager::updatePosition(GameObject* fighter) {
    int slot = -1;
    updatePosition(fighter, slot);
}

void AIManager::updatePosition(GameObject* fighter, int& slot) {
    if (!fighter) return;
    refresh();
    const std::uint32_t group = groupOf(fighter, slot);
    if (group == NONE) return;
    // Group ids are the entry that starts the group in name order: a member.
    const std::uint32_t first = byName_[group];
    const Vec3 p = fighter->position();
    std::uint32_t i = first;
    do {
        locations[i] = p;
        knightGrid_.place(i, p.xy());
        i = nextOfGroup_[i];
    } while (i != first);
}

GameObject* AIManager::requestCloserKnight(GameObject* asker) {
    int slot = -1;
    return requestCloserKnight(asker, slot);
}

GameObject* AIManager::requestCloserKnight(GameObject* asker, int& slot) {
    if (!asker) return nullptr;
    refresh();
    const std::size_t n = count();
    const std::uint32_t askerGroup = groupOf(asker, slot);
    // The first entry is the first candidate even when inactive; only the asker is skipped.
    const std::size_t first = (n > 0 && askerGroup != NONE && group_[0] == askerGroup) ? 1 : 0;
    if (first >= n) return nullptr; // nobody but the asker (or nobody at all) to offer

    const Vec2 own = asker->position().xy();
    if (!finite(own)) return closerKnightByScan(asker, askerGroup);
    auto squaredDistance = [&](std::size_t i) { return (locations[i].xy() - own).sqrLength(); };
    std::size_t nearest = first;
    float nearestDistance = squaredDistance(first);
    // The scan's answer: the least distance, the earliest entry among equals (the first
    // candidate, entry 0 or 1, before every other). Entry 0 is never judged again.
    knightGrid_.search(
        own,
        [&](std::uint32_t i) {
            if (i == 0 || i == first || group_[i] == askerGroup || !knights[i]->activeInHierarchy()) return;
            const float d = squaredDistance(i);
            if (d < nearestDistance || (d == nearestDistance && i < nearest)) {
                nearest = i;
                nearestDistance = d;
            }
        },
        [&](double reach) { return double(nearestDistance) < reach * reach * (1 - REACH_MARGIN); });
    return knights[nearest];
}

GameObject* AIManager::closerKnightByScan(const GameObject* asker, std::uint32_t askerGroup) const {
    const std::size_t n = count();
    const Vec2 own = asker->position().xy();
    auto squaredDistance = [&](std::size_t i) { return (locations[i].xy() - own).sqrLength(); };
    const std::size_t first = (askerGroup != NONE && group_[0] == askerGroup) ? 1 : 0;
    std::size_t nearest = first;
    float nearestDistance = squaredDistance(first);
    for (std::size_t i = 1; i < n; ++i) {
        if (group_[i] == askerGroup || !knights[i]->activeInHierarchy()) continue;
        const float d = squaredDistance(i);
        if (d < nearestDistance) {
            nearest = i;
            nearestDistance = d;
        }
    }
    return knights[nearest];
}

GameObject* AIManager::requestClosestBoostPiece(GameObject* asker) {
    PoolManager* pool = PoolManager::Instance;
    if (!pool || !asker) return nearestBoostPiece;
    const std::vector<GameObject*>& actives = pool->activeList;
    if (actives.empty()) return nearestBoostPiece;
    const Vec2 own = asker->position().xy();
    auto distance = [&](std::size_t i) { return Vec2::distance(actives[i]->position().xy(), own); };

    // The grid's room is taken with the pool's, before it is first needed in a match.
    if (pieceScratch_.capacity() < actives.capacity()) {
        pieceScratch_.reserve(actives.capacity());
        pieceGrid_.reserve(actives.capacity());
    }
    std::size_t nearest = 0;
    float nearestDistance = distance(0);
    if (finite(own) && actives.size() >= PIECE_GRID_FROM) {
        if (!piecesValid_ || piecesOf_ != pool || pieceListSeen_ != pool->activeListChanges() ||
            pieceMovesSeen_ != scene()->lastWatchedMove())
            reindexPieces(actives);
        // The scan's answer: the least distance, the piece earliest in the list among equals.
        pieceGrid_.search(
            own,
            [&](std::uint32_t i) {
                if (i == 0) return;
                const float d = distance(i);
                if (d < nearestDistance || (d == nearestDistance && i < nearest)) {
                    nearest = i;
                    nearestDistance = d;
                }
            },
            [&](double reach) { return double(nearestDistance) < reach * (1 - REACH_MARGIN); });
    } else {
        for (std::size_t i = 1; i < actives.size(); ++i) {
            const float d = distance(i);
            if (d < nearestDistance) {
                nearest = i;
                nearestDistance = d;
            }
        }
    }
    nearestBoostPiece = actives[nearest];
    return nearestBoostPiece;
}

} // namespace vl
