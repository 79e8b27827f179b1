/*
 * Counts a piece's age, seen or unseen, and past the limit despawns it on the first update that
 * finds its sprite invisible.
 */
#include "fighters/BoostPiece.h"

#include "base/PoolManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Render.h"

namespace vl {

namespace {
constexpr float kUnseenLifetime = 10;
} // namespace

void BoostPiece::awake() { sprt = gameObject()->getComponent<Sprite>(); }

void BoostPiece::update() {
    timer += deltaTime();
    // Only a piece nobody can see may vanish.
    if (timer > kUnseenLifetime && sprt && !sprt->isVisible()) {
        // Cleared here because awake() does not restart the count.
        timer = 0;
        if (PoolManager::Instance) PoolManager::Instance->Despawn(gameObject());
    }
}

void BoostPiece::remapReferences(const ReferenceMap& map) { map(sprt); }

} // namespace vl
