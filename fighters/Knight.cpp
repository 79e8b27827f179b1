#include "fighters/Knight.h"

#include <algorithm>
#include <cmath>

#include "match/GameManager.h"
#include "match/PoolManager.h"
#include "match/PrefKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/physics/Physics.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"
#include "steering/AIManager.h"
#include "steering/Brain.h"
#include "steering/PlayerController.h"

namespace vl {

namespace {
constexpr float kSpawnMargin = 10;
constexpr float kPlayerClearance = 12;
constexpr float kLateClearance = 7;
constexpr int kLateTry = 76;
constexpr int kLastTry = 151;
constexpr float kLandingZone = 15;
constexpr float kBotSquare = 15;
// Redraws of a bot's spot around the player; far beyond what a playable arena needs.
constexpr int kMaxBotRedraws = 100000;
constexpr float kTrackingPeriod = 0.1f;
constexpr float kPiecePeriod = 1.25f;
constexpr float kPlayerProximity = 15;
constexpr float kFarmingDistance = 15;
constexpr float kRunToPieceBox = 8;

// The player's knight as seen through its steering.
Knight* knightOf(PlayerController* pc) {
    if (!pc) return nullptr;
    return pc->playerKnight ? pc->playerKnight : pc->gameObject()->getComponent<Knight>();
}
} // namespace

Vec2 Knight::position2D() const { return gameObject()->position().xy(); }

void Knight::awake() {
    if (boostTrail) {
        boostTrail->setSortingLayer("Default");
        boostTrail->sortingOrder = 1;
    }
    score = 0;
    if (playerName) playerName->setSortingLayer("PlayerName");
    brain = gameObject()->getComponent<Brain>();
    pController = gameObject()->getComponent<PlayerController>();
    rgbd = gameObject()->getComponent<Rigidbody2D>();
    tempSpearSize = {1, 1, 1};
    dieEffectSprite = dieEffect ? dieEffect->getComponent<Sprite>() : nullptr;
    handGlowSprite = handGlow ? handGlow->getComponent<Sprite>() : nullptr;
    spearGlowSprite = spearGlow ? spearGlow->getComponent<Sprite>() : nullptr;

    // Reserved once so that a death or a colouring pass never allocates.
    int maxPieces = 64;
    if (GameManager::Instance) {
        maxPieces = std::max(maxPieces, static_cast<int>(GameManager::Instance->maxSpearSize) + 2);
    }
    pieceList.reserve(static_cast<size_t>(maxPieces));
    spriteScratch_.reserve(32);
}

void Knight::start() { crownSlot = headAnim ? headAnim->findSlot("crown") : nullptr; }

void Knight::onEnable() {
    GameManager* gm = GameManager::Instance;
    if (!gm) {
        Log::error("a knight was enabled without a match manager");
        return;
    }

    // 1. Colour of this life.
    if (!isSkinEquipped) {
        if (isPlayer()) {
            int colorId = Services::prefs().getInt(PrefKeys::PlayerColorId);
            knightColor = gm->getSelectedKnightColor(colorId);
            Services::analytics().designEvent("GD_Player_ColorID", static_cast<float>(colorId));
        } else {
            knightColor = gm->getRandomKnightColor();
        }
    }

    // 2. Trail off, in the knight's colour.
    if (boostTrail) {
        boostTrail->emitting = false;
        boostTrail->clearPoints();
    }
    setTrailColours();

    // 3. Parts on; the death effect only for the colouring pass.
    if (spear) spear->setActive(true);
    boosting = false;
    if (dieEffect) dieEffect->setActive(true);
    if (headAnim) headAnim->gameObject()->setActive(true);
    if (shadowAnim) shadowAnim->gameObject()->setActive(true);
    if (hand) hand->setActive(true);

    // 4. Colouring pass over the active parts.
    spriteScratch_.clear();
    gameObject()->getComponentsInChildren<Sprite>(spriteScratch_);
    for (Sprite* s : spriteScratch_) {
        const std::string& partName = s->gameObject()->name();
        if (partName == "Spear" || partName == "Hand" || partName == "dieEffect") s->color = knightColor;
    }
    spriteScratch_.clear();

    // 5.-7. Head tint and playback speed; the death effect goes off again.
    if (headAnim) {
        if (Skeleton::Slot* guy = headAnim->findSlot("guy")) guy->color = knightColor;
        headAnim->timeScale = 1;
    }
    if (shadowAnim) shadowAnim->timeScale = 1;
    if (dieEffect) dieEffect->setActive(false);

    // 8.-11. Values, placement, name colour.
    fadePlayerName(false, 0);
    resetValues();
    if (isPlayer())
        placePlayer();
    else
        placeBot();
    fadePlayerName(false, 0);

    // 12.-13. Periodic routines after a spread-out delay; the player-hunting roll.
    startRoutine(courutineStarter(random().range(0.0f, 2.0f)));
    rollPlayerTargetting();
}

void Knight::setTrailColours() {
    if (!boostTrail) return;
    tempTrailColor = knightColor.withAlpha(0.7f);
    boostTrail->startColor = tempTrailColor;
    tempTrailColor = knightColor.withAlpha(0.0f);
    boostTrail->endColor = tempTrailColor;
}

void Knight::resetValues() {
    GameManager* gm = GameManager::Instance;
    isDead = false;
    boostPoint = 10;
    score = 0;
    moveSpeed = gm->initialMoveSpeed;
    rotateSpeed = gm->initialRotateSpeed;
    spearSize = gm->initialSpearSize;
    tempSpearSize = {spearSize, 1, 1};
    if (spear) spear->localScale = tempSpearSize;
}

Vec2 Knight::drawCandidate() {
    GameManager* gm = GameManager::Instance;
    // x first, then y: the draw order is part of a seeded match.
    float x = random().range(gm->min_x_position + kSpawnMargin, gm->max_x_position - kSpawnMargin);
    float y = random().range(gm->min_y_position + kSpawnMargin, gm->max_y_position - kSpawnMargin);
    return {x, y};
}

void Knight::findClosestKnight(Vec2 tempPosition) {
    GameManager* gm = GameManager::Instance;
    if (!gm || gm->knights.empty()) return;
    float best = -1;
    for (GameObject* k : gm->knights) {
        if (!k) continue;
        float d = Vec2::distance(tempPosition, k->position().xy());
        if (best < 0 || d < best) best = d;
    }
    if (best >= 0) dist = best;
}

void Knight::placePlayer() {
    GameManager* gm = GameManager::Instance;
    auto redraw = [this] {
        newPosition = drawCandidate();
        findClosestKnight(newPosition);
    };

    newPosition = drawCandidate();
    tryCount = 0;
    findClosestKnight(newPosition);
    canSpawn = false;
    while (true) {
        ++tryCount;
        if (dist < kPlayerClearance)
            redraw();
        else
            canSpawn = true;
        if (tryCount >= kLateTry) {
            if (dist < kLateClearance)
                redraw();
            else
                canSpawn = true;
            if (tryCount >= kLastTry) {
                canSpawn = true;
                break;
            }
        }
        if (canSpawn) break;
    }
    gameObject()->setPosition({newPosition.x, newPosition.y, 0});

    // Bots too close to the landing spot start a new life elsewhere.
    if (!PoolManager::Instance) return;
    for (GameObject* k : gm->knights) {
        if (!k || k == gameObject() || !k->activeInHierarchy()) continue;
        if (Vec2::distance(newPosition, k->position().xy()) < kLandingZone) PoolManager::Instance->Despawn(k);
    }
}

void Knight::placeBot() {
    GameManager* gm = GameManager::Instance;
    // Four bots in ten start with a longer spear.
    if (random().range(0, 10) <= 3) gainScore(random().range(1.75f, 10.0f), true);

    newPosition = drawCandidate();
    Knight* player = gm->player;
    if (player && player->gameObject()->activeInHierarchy()) {
        Vec2 p = player->position2D();
        for (int i = 0; i < kMaxBotRedraws; ++i) {
            if (!(std::fabs(p.x - newPosition.x) < kBotSquare &&
                  std::fabs(p.y - newPosition.y) < kBotSquare)) {
                break;
            }
            newPosition = drawCandidate();
        }
    }
    gameObject()->setPosition({newPosition.x, newPosition.y, 0});
}

void Knight::rollPlayerTargetting() {
    float t = GameManager::Instance->playerDieTime;
    if (t < 20)
        playerTargetter = false;
    else if (t < 45)
        playerTargetter = random().range(0, 100) <= 10;
    else
        playerTargetter = random().range(0, 100) <= 15;
}

void Knight::update() {
    if (isDead || !isSpearGlowing) return;
    // Kill glow fading out.
    if (tempGlowColor.a > 0) tempGlowColor.a -= 0.75f * deltaTime();
    if (handGlowSprite) handGlowSprite->color = tempGlowColor;
    if (spearGlowSprite) spearGlowSprite->color = tempGlowColor;
    if (tempGlowColor.a <= 0) {
        isSpearGlowing = false;
        if (handGlow) handGlow->setActive(false);
        if (spearGlow) spearGlow->setActive(false);
    }
}

void Knight::SetName(const std::string& jellyname) {
    gameObject()->setName(jellyname);
    if (playerName) playerName->text = jellyname;
}

void Knight::fadePlayerName(bool fadeOut, float time) {
    if (fadeOut)
        startRoutine(fadeOutCourutine(time));
    else if (playerName)
        playerName->color = nameColor;
}

Routine Knight::courutineStarter(float time) {
    co_await waitSeconds(time);
    startRoutine(updatePositionRoutine());
    co_await waitSeconds(kTrackingPeriod);
    startRoutine(getNearestKnight());
    co_await waitSeconds(kTrackingPeriod);
    startRoutine(getNearestBoostPiece());
}

Routine Knight::updatePositionRoutine() {
    while (true) {
        co_await waitSeconds(kTrackingPeriod);
        if (AIManager::Instance) AIManager::Instance->updatePosition(gameObject());
    }
}

// ---- Scoring, spear growth and boost ------------------------------------------

void Knight::gainScore(float enemySize, bool isFirstGain) {
    GameManager* gm = GameManager::Instance;
    float step = spearSize < gm->maxSpearSize * 0.5f ? 0.25f : 0.125f;
    spearSize = spearSize + ((enemySize - gm->initialSpearSize) * step + 0.1f);
    if (spearSize > gm->maxSpearSize) spearSize = gm->maxSpearSize;
    tempSpearSize.x = spearSize;
    if (spear) spear->localScale = tempSpearSize;
    score = addSaturated(score, truncSaturated(enemySize * 50.0f));
    moveSpeed = gm->initialMoveSpeed - (spearSize - gm->initialSpearSize) / gm->moveSpeedDivider;
    rotateSpeed = gm->initialRotateSpeed - (spearSize - gm->initialSpearSize) / gm->rotateSpeedDivider;
    if (isPlayer()) {
        gm->playerKillCount = addSaturated(gm->playerKillCount, 1);
        gm->playerScore = score;
    }
    if (!isFirstGain) {
        tempGlowColor = Color::white();
        isSpearGlowing = true;
        if (handGlow) handGlow->setActive(true);
        if (spearGlow) spearGlow->setActive(true);
    }
}

void Knight::gainBoostScore() {
    score = addSaturated(score, 3);
    if (isPlayer()) GameManager::Instance->playerScore = score;
}

void Knight::AiBoost(float time) {
    if (boosting || boostPoint <= 0) return;
    boosting = true;
    startRoutine(boostSpeed(time));
}

Routine Knight::boostSpeed(float time) {
    boostTimer = 0;
    if (headAnim) headAnim->timeScale = BOOST_ANIM_SPEED;
    if (shadowAnim) shadowAnim->timeScale = BOOST_ANIM_SPEED;
    moveSpeed *= BOOST_MOVE_FACTOR;
    rotateSpeed *= BOOST_ROTATE_FACTOR;
    stopRoutine(removeTrailRoutine_);
    if (boostTrail) {
        boostTrail->time = BOOST_TRAIL_TIME;
        boostTrail->emitting = true;
    }

    while (boostTimer < time && boostPoint > 0) {
        boostTimer += deltaTime();
        co_await waitSeconds(deltaTime());
        boostPoint -= BOOST_DRAIN * deltaTime();
    }

    removeTrailRoutine_ = startRoutine(removeTrail());
    if (headAnim) headAnim->timeScale = 1;
    if (shadowAnim) shadowAnim->timeScale = 1;
    GameManager* gm = GameManager::Instance;
    if (spearSize < gm->initialSpearSize) {
        moveSpeed = gm->initialMoveSpeed - (spearSize - gm->initialSpearSize) / gm->moveSpeedDivider;
        rotateSpeed = gm->initialRotateSpeed - (spearSize - gm->initialSpearSize) / gm->rotateSpeedDivider;
    } else {
        moveSpeed = gm->initialMoveSpeed;
        rotateSpeed = gm->initialRotateSpeed;
    }
    boosting = false;
}

Routine shrinkTrail(Trail* trail) {
    if (!trail) co_return;
    Scene* scene = trail->scene();
    while (trail->time > 0) {
        const float dt = scene->time().deltaTime;
        trail->time -= 0.1f * dt;
        co_await waitSeconds(0.1f * dt);
    }
    trail->emitting = false;
    trail->clearPoints();
}

Routine Knight::removeTrail() { return shrinkTrail(boostTrail); }

// ---- Death and scattering -----------------------------------------------------

void Knight::divideIntoPieces(Vec3 enemyPosition) {
    numberOfPieces = std::max(0, static_cast<int>(spearSize) + 1);
    pieceList.assign(static_cast<size_t>(numberOfPieces), nullptr);
    baseDegree = static_cast<float>(100 / (numberOfPieces + 1));
    PoolManager* pool = PoolManager::Instance;
    if (!pool) return;
    Vec3 here = gameObject()->position();
    for (int k = 0; k < numberOfPieces; ++k) {
        GameObject* piece = pool->Spawn("BoostPiece", Vec3{here.x, here.y, 0}, Quat::identity());
        pieceList[static_cast<size_t>(k)] = piece;
        degree = static_cast<float>(k) * baseDegree;
        if (!piece) continue; // the pool is exhausted: this piece is lost
        if (Sprite* s = piece->getComponent<Sprite>()) s->color = knightColor;
        dragPositionVector = piece->position() - enemyPosition;
        // Alternate sides: 0, -1, +2, -3, ... times the fan unit.
        float turn = (k % 2 == 0) ? degree : -degree;
        Vec2 turned = Quat::fromDegrees(turn).rotate(dragPositionVector.xy());
        dragPositionVector = {turned.x, turned.y, dragPositionVector.z};
        float r = random().range(1.5f, 2.0f);
        if (auto* body = piece->getComponent<Rigidbody2D>())
            body->addForce(dragPositionVector.xy() * (200.0f * r));
    }
}

void Knight::die() {
    isDead = true;
    if (headAnim) headAnim->timeScale = 0;
    if (shadowAnim) shadowAnim->timeScale = 0;
    if (spear) spear->setActive(false);
    if (headAnim) headAnim->gameObject()->setActive(false);
    if (shadowAnim) shadowAnim->gameObject()->setActive(false);
    if (handGlow) handGlow->setActive(false);
    if (spearGlow) spearGlow->setActive(false);
    if (hand) hand->setActive(false);
    if (pController && pController->controllerArrow) pController->controllerArrow->setActive(false);
    moveSpeed = 0;
    rotateSpeed = 0;
    if (rgbd) rgbd->setVelocity({0, 0});
    startRoutine(fadeOutCourutine(1));
    startRoutine(dieEffectCourutine());
}

Routine Knight::dieEffectCourutine() {
    tempDieEffectColor = (dieEffectSprite ? dieEffectSprite->color : knightColor).withAlpha(1);
    if (dieEffectSprite) dieEffectSprite->color = tempDieEffectColor;
    if (dieEffect) dieEffect->setActive(true);
    while (tempDieEffectColor.a > 0) {
        tempDieEffectColor.a -= 0.05f;
        co_await waitSeconds(0.075);
        if (dieEffectSprite) dieEffectSprite->color = tempDieEffectColor;
    }
    if (dieEffect) dieEffect->setActive(false);

    if (isPlayer()) {
        if (GameManager::Instance) startRoutine(GameManager::Instance->getDeadSceneCourutine());
    } else if (PoolManager::Instance) {
        // Switches this object off and on: this routine ends here, the next life begins.
        PoolManager::Instance->Despawn(gameObject());
    }
}

Routine Knight::fadeOutCourutine(float time) {
    tempColor = Color::white();
    while (time > 0) {
        time -= deltaTime();
        tempColor.a -= deltaTime();
        if (playerName) playerName->color = tempColor;
        co_await waitSeconds(deltaTime());
    }
}

Routine Knight::screenShotEnabler() {
    if (headAnim) headAnim->gameObject()->setActive(true);
    if (shadowAnim) shadowAnim->gameObject()->setActive(true);
    if (hand) hand->setActive(true);
    if (playerName) playerName->color = Color::white();
    co_await waitSeconds(0.2);
    if (headAnim) headAnim->gameObject()->setActive(false);
    if (shadowAnim) shadowAnim->gameObject()->setActive(false);
    if (hand) hand->setActive(false);
    if (playerName) playerName->color = tempColor;
}

// ---- Nearest-target tracking --------------------------------------------------

Routine Knight::getNearestKnight() {
    // Only the bots act on their target.
    if (pController) co_return;
    while (true) {
        co_await waitSeconds(kTrackingPeriod);

        PlayerController* pc = PlayerController::Instance;
        Knight* playerKnight = knightOf(pc);
        bool playerActive = pc && pc->gameObject()->activeInHierarchy();
        bool playerAlive = playerKnight && !playerKnight->isDead;

        // A bot close to the living player always turns on it.
        if (playerActive && playerAlive &&
            Vec2::distance(pc->gameObject()->position().xy(), position2D()) <= kPlayerProximity) {
            nearestKnight = pc->gameObject();
            if (brain) brain->state = AIState::Targetting;
            continue;
        }

        if (!playerTargetter || (pc && !playerActive)) {
            if (AIManager::Instance) nearestKnight = AIManager::Instance->requestCloserPudge(gameObject());
        } else if (pc && playerAlive) {
            nearestKnight = pc->gameObject();
        }
        // Otherwise the player is dying: keep the current target.

        if (!nearestKnight || !brain) continue;
        if (nearestKnight->activeInHierarchy() && pc && playerAlive &&
            nearestKnight->name() == pc->gameObject()->name()) {
            brain->state = AIState::Targetting;
        }
        if (brain->state != AIState::Targetting && nearestPiece &&
            Vec2::distance(nearestPiece->position().xy(), position2D()) < kFarmingDistance) {
            brain->state = AIState::Farming;
        }
    }
}

Routine Knight::getNearestBoostPiece() {
    while (true) {
        co_await waitSeconds(kPiecePeriod);
        if (!AIManager::Instance) continue;
        nearestPiece = AIManager::Instance->requestClosestBoostPiece(gameObject());
        if (!nearestPiece) continue;
        Vec2 me = position2D();
        Vec2 piece = nearestPiece->position().xy();
        pieceDirection = piece - me;
        if (std::fabs(me.x - piece.x) < kRunToPieceBox && std::fabs(me.y - piece.y) < kRunToPieceBox &&
            !pController && brain && brain->difficulty != AIDifficulty::Hunter) {
            brain->RunToPieces(pieceDirection);
        }
    }
}

void Knight::remapReferences(const ReferenceMap& map) {
    map(playerName);
    map(dieEffect);
    map(hand);
    map(handGlow);
    map(spearGlow);
    map(headAnim);
    map(shadowAnim);
    map(body);
    map(spear);
    map(boostTrail);
    map(pController);
    map(brain);
    map(rgbd);
    map(dieEffectSprite);
    map(handGlowSprite);
    map(spearGlowSprite);
    map(nearestKnight);
    map(nearestPiece);
    // A slot lives inside its skeleton; the copy finds its own before its first frame.
    crownSlot = nullptr;
    removeTrailRoutine_ = {};
}

} // namespace vl
