/*
 * Measures a running match without steering it: start() gathers the fighters once, then each
 * lateUpdate() hashes the frame and compares every fighter in play with what was last seen of it,
 * so a death, a boost or an edge visit counts once, at its change. fighters_ and seen_ share one
 * index, so they must be filled together and keep their order. The running hash and the
 * per-fighter digest both go through foldFighter(), so they judge a fighter by the same values.
 * poolProblems() stands apart and reads the pools as they are when called.
 */
#include "app/MatchStats.h"

#include <cmath>
#include <cstring>

#include "base/PoolManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "steering/Brain.h"

namespace vl {

std::string MatchStats::poolProblems() const {
    PoolManager* pm = PoolManager::Instance;
    if (!pm) return "no pool manager";
    std::string problems;
    size_t listedActive = 0;
    std::string listed; // the pools whose copies in play are on the active list
    for (const auto& pool : pm->pools) {
        const auto& copies = pool.objects();
        if (static_cast<int>(copies.size()) != pool.maximumInstances)
            problems += pool.poolName + ": " + std::to_string(copies.size()) + " copies of " +
                        std::to_string(pool.maximumInstances) + "; ";
        size_t active = 0;
        for (GameObject* o : copies) {
            if (!o->parent() || o->parent()->name() != "[" + pool.poolName + "]")
                problems += pool.poolName + ": a copy left its holder; ";
            active += o->activeInHierarchy();
        }
        // One active list serves all the listed pools, so their active copies are summed before
        // comparing: 30 in one pool and 12 in another call for 42 entries.
        if (pool.kind && pool.kind->listed) {
            listedActive += active;
            listed += listed.empty() ? pool.poolName : ", " + pool.poolName;
        } else if (pool.poolName == "Knight" && active != copies.size()) {
            problems += "Knight: " + std::to_string(copies.size() - active) + " copies out of play; ";
        }
    }
    if (listedActive != pm->activeList.size())
        problems += listed + ": " + std::to_string(listedActive) + " active copies but " +
                    std::to_string(pm->activeList.size()) + " on the active list; ";
    // Equal totals could still hide a missing piece behind a stale entry, so the entries
    // themselves are looked at too.
    for (GameObject* o : pm->activeList) {
        if (!o->activeInHierarchy()) problems += listed + ": an inactive piece on the active list; ";
    }
    return problems;
}

void MatchStats::start() {
    GameManager* gm = GameManager::Instance;
    if (!gm) return;
    for (GameObject* o : gm->knights) {
        if (auto* k = o->getComponent<Knight>()) fighters_.push_back(k);
    }
    if (gm->player) fighters_.push_back(gm->player);
    // Sized only after the player has been added, so that every fighter has its Seen at the same
    // index.
    seen_.assign(fighters_.size(), Seen{});
    // Looked up once: a knight keeps its components from life to life.
    for (size_t i = 0; i < fighters_.size(); ++i)
        seen_[i].brain = fighters_[i]->gameObject()->getComponent<Brain>();
}

namespace {

// FNV-1a over a value's bits: a float is folded as it is stored, so -0 and 0 differ.
void fold(std::uint64_t& h, std::uint32_t bits) {
    // The low byte goes in first by shifting, so the result does not depend on the machine's byte
    // order; the product wraps at 64 bits.
    for (int i = 0; i < 4; ++i) {
        h ^= (bits >> (8 * i)) & 0xffu;
        h *= 0x100000001b3ull;
    }
}
// memcpy rather than std::bit_cast, which the page's C++ library lacks.
void fold(std::uint64_t& h, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    fold(h, bits);
}

void foldFighter(std::uint64_t& h, const Knight* k) {
    const GameObject* o = k->gameObject();
    const bool alive = o->activeInHierarchy();
    // Bit 0 is being in play and bit 1 is death, so a dead knight still in play folds 3. One out
    // of play folds this word alone, and the place it was left at cannot alter the hash.
    fold(h, static_cast<std::uint32_t>(alive) | (static_cast<std::uint32_t>(k->isDead) << 1));
    if (!alive) return;
    const Vec3 p = o->position();
    const Quat r = o->rotation();
    fold(h, p.x);
    fold(h, p.y);
    fold(h, r.z);
    fold(h, r.w);
    fold(h, k->spearSize);
    fold(h, static_cast<std::uint32_t>(k->score));
}

} // namespace

// Needs i below fighterCount(). The four 16-bit quarters are XORed together: 0x1111222233334444
// gives 0x4444. Different digests prove a difference, while equal ones only make it unlikely.
std::uint16_t MatchStats::fighterDigest(std::size_t i) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    foldFighter(h, fighters_[i]);
    return static_cast<std::uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48));
}

std::string MatchStats::fighterName(std::size_t i) const {
    if (i >= fighters_.size()) return {};
    const GameManager* gm = GameManager::Instance;
    if (gm && fighters_[i] == gm->player) return "the player";
    return "bot " + std::to_string(i + 1) + " (" + fighters_[i]->gameObject()->name() + ")";
}

void MatchStats::hashFrame() {
    for (const Knight* k : fighters_)
        foldFighter(transformHash, k);
    if (PoolManager* pm = PoolManager::Instance) {
        // The list is folded in its own order, so the same pieces listed in another order give
        // another hash.
        fold(transformHash, static_cast<std::uint32_t>(pm->activeList.size()));
        for (const GameObject* piece : pm->activeList) {
            const Vec3 p = piece->position();
            fold(transformHash, p.x);
            fold(transformHash, p.y);
        }
    }
}

void MatchStats::lateUpdate() {
    GameManager* gm = GameManager::Instance;
    if (!gm) return;
    // Counted and hashed before the test for a held frame, so both also cover the frames that the
    // counters below leave out.
    ++frames;
    hashFrame();
    // A frame held still (under the advertisement) plays nothing to watch.
    if (deltaTime() <= 0) return;
    simulatedSeconds += deltaTime();
    for (size_t i = 0; i < fighters_.size(); ++i) {
        Knight* k = fighters_[i];
        Seen& s = seen_[i];
        // What was last seen of a fighter out of play is kept, and its next frame in play is
        // compared with that.
        if (!k->gameObject()->activeInHierarchy()) continue;
        Vec3 p = k->gameObject()->position();
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            ++notFinite;
        else if (!gm->arena.contains(p.xy()))
            ++outOfBounds;
        // Only the change from alive to dead counts: alive, dead, dead, alive, dead makes two
        // kills.
        if (k->isDead && !s.dead) ++kills;
        s.dead = k->isDead;
        if (k->spearSize > largestSpear) largestSpear = k->spearSize;
        if (k->boosting && !s.boosting) ++boostsStarted;
        s.boosting = k->boosting;
        if (const Brain* b = s.brain) {
            if (b->isOnEdge) ++edgeFrames;
            if (b->isOnEdge && !s.edge) ++edgeEntries;
            s.edge = b->isOnEdge;
            int st = static_cast<int>(b->state);
            // Seen::state begins at 0, so a bot first seen in the state of value 0 counts no entry
            // for it.
            if (st != s.state) {
                if (b->state == AIState::Farming) ++farmingEntries;
                if (b->state == AIState::Targeting) ++targettingEntries;
            }
            s.state = st;
        }
    }
    bool playerActive = gm->player && gm->player->gameObject()->activeInHierarchy();
    // The game over zeroes the time alive before this step sees the knight gone.
    if (playerActive) survived_ = gm->playerDieTime;
    // A match ends on the frame the player goes from in play to out of play; a run that opens
    // without the player in play ends none.
    if (playerWasActive_ && !playerActive) {
        ++matchesEnded;
        lastKills = gm->playerKillCount;
        lastScore = gm->playerScore;
        lastSeconds = truncSaturated(survived_);
    }
    playerWasActive_ = playerActive;
    if (PoolManager* pm = PoolManager::Instance) {
        if (pm->activeList.size() > mostPiecesInPlay) mostPiecesInPlay = pm->activeList.size();
        for (GameObject* piece : pm->activeList) {
            Vec3 p = piece->position();
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) ++notFinite;
        }
    }
}

} // namespace vl
