/*
 * Carries one fighter, the player's or a bot's, through its lives. Waking gathers and checks the
 * parts, and each enabling starts a life: colours, then starting values, then a spot, then the
 * periodic routines. Those routines report the position to the registry and write the nearest
 * knight, the nearest piece and the bot's state. Kills and pieces raise the score, which for the
 * player is passed on to the match. Death hides the parts and plays an effect; when it ends, a bot
 * goes through the pool into its next life, while the player's knight runs the match's closing
 * routine.
 */
#include "fighters/Knight.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/PoolManager.h"
#include "base/PrefKeys.h"
#include "fighters/AIManager.h"
#include "fighters/FighterMatch.h"
#include "fighters/KnightSteering.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneRefs.h"
#include "platform/physics/Physics.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"
#include "platform/store/KeyValueStore.h"

namespace vl {

namespace {
constexpr float SPAWN_MARGIN = 10;
// The two clearances are distances to the nearest bot: a spot 9 away fails the first and passes
// the late one.
constexpr float PLAYER_CLEARANCE = 12;
constexpr float LATE_CLEARANCE = 7;
constexpr int LATE_TRY = 76;
constexpr int LAST_TRY = 151;
constexpr float LANDING_ZONE = 15;
constexpr float BOT_SQUARE = 15;
// Redraws of a bot's spot around the player; far beyond what a playable arena needs.
constexpr int MAX_BOT_REDRAWS = 100000;
constexpr float TRACKING_PERIOD = 0.1f;
constexpr float PIECE_PERIOD = 1.25f;
constexpr float PLAYER_PROXIMITY = 15;
constexpr float FARMING_DISTANCE = 15;
constexpr float RUN_TO_PIECE_BOX = 8;
} // namespace

// Dereferences without a check, so a match must be published before any caller runs; awake()
// counts a missing one as an incomplete knight.
FighterMatch& Knight::match() { return *FighterMatch::current; }

Vec2 Knight::position2D() const { return gameObject()->position().xy(); }

// The two steering pointers stay out of the check below because a knight has only one of them.
// Which one was found decides isPlayer() from here on.
void Knight::awake() {
    brain = gameObject()->getComponent<BotSteering>();
    pController = gameObject()->getComponent<PlayerSteering>();
    rgbd = gameObject()->getComponent<Rigidbody2D>();
    dieEffectSprite = dieEffect ? dieEffect->getComponent<Sprite>() : nullptr;
    handGlowSprite = handGlow ? handGlow->getComponent<Sprite>() : nullptr;
    spearGlowSprite = spearGlow ? spearGlow->getComponent<Sprite>() : nullptr;
    const bool complete = checkSceneRefs("Knight", {{"playerName", playerName},
                                                    {"dieEffect", dieEffect},
                                                    {"hand", hand},
                                                    {"handGlow", handGlow},
                                                    {"spearGlow", spearGlow},
                                                    {"headAnim", headAnim},
                                                    {"shadowAnim", shadowAnim},
                                                    {"body", body},
                                                    {"spear", spear},
                                                    {"boostTrail", boostTrail},
                                                    {"rigid body", rgbd},
                                                    {"dieEffect's sprite", dieEffectSprite},
                                                    {"handGlow's sprite", handGlowSprite},
                                                    {"spearGlow's sprite", spearGlowSprite},
                                                    {"match manager", FighterMatch::current}});
    // The other methods use the checked pointers without null tests, so a knight that lacks one is
    // disabled instead of running half built.
    if (!complete) {
        setEnabled(false);
        return;
    }
    boostTrail->setSortingLayer("Default");
    boostTrail->sortingOrder = 1;
    score = 0;
    playerName->setSortingLayer("PlayerName");
    spriteScratch_.reserve(32); // so that the colouring pass of a life never allocates
}

void Knight::start() { crownSlot = headAnim->findSlot("crown"); }

// Values must be reset before placement: placeBot() may grow the spear and score through
// gainScore(), and a later reset would wipe that head start.
void Knight::onEnable() {
    FighterMatch& m = match();

    // 1. Colour of this life.
    if (!isSkinEquipped) {
        // The player's colour comes from the stored choice and is reported to analytics; a bot
        // draws a new one each life. With a skin equipped, knightColor stays as it was.
        if (isPlayer()) {
            const int colorId = Services::prefs().getInt(PrefKeys::PlayerColorId);
            knightColor = m.setup().selectedKnightColor(colorId);
            Services::analytics().designEvent("GD_Player_ColorID", static_cast<float>(colorId));
        } else {
            knightColor = m.randomKnightColor();
        }
    }

    // 2. Trail off, in the knight's colour.
    boostTrail->emitting = false;
    // Points left from the last life would otherwise draw a streak from the old place to the new
    // one.
    boostTrail->clearPoints();
    setTrailColours();

    // 3.-7. Parts on and coloured; the death effect is on only for the colouring pass.
    spear->setActive(true);
    // A boost cut short when the object was switched off never reaches the line that clears this
    // flag, and AiBoost() would then refuse every boost of the new life.
    boosting = false;
    dieEffect->setActive(true);
    showParts(true);
    colourParts();
    if (Skeleton::Slot* guy = headAnim->findSlot("guy")) guy->color = knightColor;
    headAnim->setTimeScale(1);
    shadowAnim->setTimeScale(1);
    dieEffect->setActive(false);

    // 8.-11. Values, placement, name colour.
    fadePlayerName(false, 0);
    resetValues();
    if (isPlayer())
        placePlayer();
    else
        placeBot();
    fadePlayerName(false, 0);

    // 12.-13. Periodic routines after a spread-out delay; the player-hunting roll.
    startRoutine(coroutineStarter(random().range(0.0f, 2.0f)));
    rollPlayerTargeting();
}

void Knight::showParts(bool shown) {
    headAnim->gameObject()->setActive(shown);
    shadowAnim->gameObject()->setActive(shown);
    hand->setActive(shown);
}

// Parts are picked by exact object name, so renaming one in the scene silently drops it from the
// tint. Sprites with other names, the glows included, keep their own colour.
void Knight::colourParts() {
    spriteScratch_.clear();
    gameObject()->getComponentsInChildren<Sprite>(spriteScratch_);
    for (Sprite* s : spriteScratch_) {
        const std::string& partName = s->gameObject()->name();
        if (partName == "Spear" || partName == "Hand" || partName == "dieEffect") s->color = knightColor;
    }
    spriteScratch_.clear();
}

void Knight::setTrailColours() {
    boostTrail->startColor = knightColor.withAlpha(0.7f);
    boostTrail->endColor = knightColor.withAlpha(0.0f);
}

// Only the x scale follows the size: the spear grows longer, not thicker.
void Knight::setSpearLength() { spear->setLocalScale({spearSize, 1, 1}); }

void Knight::resetValues() {
    const MatchSetup& setup = match().setup();
    isDead = false;
    boostPoint = MAX_BOOST_POINT;
    score = 0;
    moveSpeed = setup.initialMoveSpeed;
    rotateSpeed = setup.initialRotateSpeed;
    spearSize = setup.initialSpearSize;
    setSpearLength();
}

// Distance to the nearest bot, active or not; with no bots nothing is near.
float Knight::nearestBotDistance(Vec2 spot) const {
    // Starting from infinity lets a match without bots pass every clearance test on the first try.
    float best = std::numeric_limits<float>::infinity();
    for (GameObject* k : match().bots()) {
        if (k) best = std::min(best, Vec2::distance(spot, k->position().xy()));
    }
    return best;
}

// Every draw stores the spot together with its distance, so the result always describes the spot
// returned. At most 228 spots are drawn: one at the start, one in each of tries 1 to 75, and two
// in each of tries 76 to 151.
SpawnSearch Knight::searchPlayerSpawn() {
    // Candidates only where the wall lets the knight stand: a spot beyond it would be
    // pushed onto the wall.
    const Arena reach = match().setup().playerReach();
    SpawnSearch s;
    auto redraw = [&] {
        s.position = reach.randomPoint(random(), 0);
        s.nearestBotDistance = nearestBotDistance(s.position);
    };
    redraw();
    // A clear spot first; after LATE_TRY tries a closer one will do; the last try takes any.
    bool found = false;
    while (!found) {
        ++s.tries;
        // A redrawn spot is judged on the next pass, until the late tries, where the test below
        // judges it at once. On try 76 a spot 9 away is still thrown out here, and if its
        // successor is 8 away, that one is accepted.
        if (s.nearestBotDistance < PLAYER_CLEARANCE)
            redraw();
        else
            found = true;
        if (s.tries >= LATE_TRY) {
            if (s.nearestBotDistance < LATE_CLEARANCE)
                redraw();
            else
                found = true;
            // The spot drawn last is kept even if a bot stands right beside it, which guarantees
            // that the search ends.
            if (s.tries >= LAST_TRY) break;
        }
    }
    return s;
}

void Knight::placePlayer() {
    lastSpawn_ = searchPlayerSpawn();
    const Vec2 spot = lastSpawn_.position;
    // The player must stand here before any bot is sent off, because a bot starting a new life
    // measures its own spot against the player's position.
    gameObject()->setPosition({spot.x, spot.y, 0});

    // Bots too close to the landing spot start a new life elsewhere.
    PoolManager* pool = PoolManager::Instance;
    if (!pool) return;
    for (GameObject* k : match().bots()) {
        if (!k || k == gameObject() || !k->activeInHierarchy()) continue;
        // The landing zone is wider than the search clearance: a bot 13 away does not spoil the
        // spot, but it is moved all the same.
        if (Vec2::distance(spot, k->position().xy()) < LANDING_ZONE) pool->Despawn(k);
    }
}

// The head start passes through gainScore() as if a spear of that size had been beaten, so the bot
// also gets its points: a roll of 4.5 adds 225.
void Knight::placeBot() {
    // Four bots in ten start with a longer spear.
    if (random().range(0, 10) <= 3) gainScore(random().range(1.75f, 10.0f), true);

    const Arena& arena = match().setup().arena;
    Vec2 spot = arena.randomPoint(random(), SPAWN_MARGIN);
    Knight* player = match().playerKnight();
    if (player && player->gameObject()->activeInHierarchy()) {
        const Vec2 p = player->position2D();
        for (int i = 0; i < MAX_BOT_REDRAWS; ++i) {
            // Rejects a square, not a circle, so both offsets must be under 15. With the player at
            // (0, 0), a spot at (14, 14) is redrawn while (16, 0) stays. Should the redraws run
            // out, the last spot is used as it is.
            if (!(std::fabs(p.x - spot.x) < BOT_SQUARE && std::fabs(p.y - spot.y) < BOT_SQUARE)) break;
            spot = arena.randomPoint(random(), SPAWN_MARGIN);
        }
    }
    gameObject()->setPosition({spot.x, spot.y, 0});
}

// Rolled once per life, so a bot keeps its answer until it respawns. The longer the player has
// survived, the likelier a new life hunts the player; below 20 s none does by this roll, though
// getNearestKnight() still turns nearby bots on the player.
void Knight::rollPlayerTargeting() {
    const float t = match().playerSurvivalTime();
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
    if (glowColor_.a > 0) glowColor_.a -= 0.75f * deltaTime();
    handGlowSprite->color = glowColor_;
    spearGlowSprite->color = glowColor_;
    if (glowColor_.a <= 0) {
        isSpearGlowing = false;
        handGlow->setActive(false);
        spearGlow->setActive(false);
    }
}

// The object's name matters beyond the label: getNearestKnight() compares it with that of the
// player's knight.
void Knight::SetName(const std::string& name) {
    gameObject()->setName(name);
    playerName->text = name;
}

void Knight::fadePlayerName(bool fadeOut, float time) {
    if (fadeOut)
        startRoutine(fadeOutCoroutine(time));
    else
        playerName->color = nameColor;
}

// The random delay from onEnable() keeps fighters enabled together from searching in the same
// frame. The steps then follow in order: with a delay of 1 s, the first position report comes at
// about 1.1 s, the first knight search at 1.2 s and the first piece search at 2.45 s.
Routine Knight::coroutineStarter(float time) {
    co_await waitSeconds(time);
    startRoutine(updatePositionRoutine());
    co_await waitSeconds(TRACKING_PERIOD);
    startRoutine(getNearestKnight());
    co_await waitSeconds(TRACKING_PERIOD);
    startRoutine(getNearestBoostPiece());
}

// Loops without an exit of its own; it ends when the object is switched off, and onEnable() starts
// a new one for the next life.
Routine Knight::updatePositionRoutine() {
    while (true) {
        co_await waitSeconds(TRACKING_PERIOD);
        if (AIManager::Instance) AIManager::Instance->updatePosition(gameObject(), registrySlot_);
    }
}

// ---- Scoring, spear growth and boost ------------------------------------------

void Knight::resetSpeeds() {
    const MatchSetup& setup = match().setup();
    // A spear below its starting size would speed the knight up past its base speeds.
    if (spearSize < setup.initialSpearSize) {
        moveSpeed = setup.moveSpeedFor(spearSize);
        rotateSpeed = setup.rotateSpeedFor(spearSize);
    } else {
        moveSpeed = setup.initialMoveSpeed;
        rotateSpeed = setup.initialRotateSpeed;
    }
}

// Growth depends on how far the enemy's spear exceeds the starting size, plus a fixed 0.1. With a
// start of 2, a maximum of 12 and a spear of 3, beating a spear of 4 adds (4 - 2) * 0.25 + 0.1 =
// 0.6. From half the maximum on, the factor is halved, so large spears grow more slowly. The
// speeds are derived from the new size and must follow the cap.
void Knight::gainScore(float enemySize, bool isFirstGain) {
    const MatchSetup& setup = match().setup();
    const float step = spearSize < setup.maxSpearSize * 0.5f ? 0.25f : 0.125f;
    spearSize = spearSize + ((enemySize - setup.initialSpearSize) * step + 0.1f);
    if (spearSize > setup.maxSpearSize) spearSize = setup.maxSpearSize;
    setSpearLength();
    // Points saturate rather than overflow, however long a knight lives.
    score = addSaturated(score, truncSaturated(enemySize * POINTS_PER_SPEAR_UNIT));
    moveSpeed = setup.moveSpeedFor(spearSize);
    rotateSpeed = setup.rotateSpeedFor(spearSize);
    // A head start grows like a kill but kills no one.
    if (isPlayer()) match().playerScored(score, !isFirstGain);
    if (!isFirstGain) {
        glowColor_ = Color::white();
        isSpearGlowing = true;
        handGlow->setActive(true);
        spearGlow->setActive(true);
    }
}

void Knight::gainBoostScore() {
    score = addSaturated(score, 3);
    if (isPlayer()) match().playerScored(score, false);
}

// The flag allows one boost at a time. The speeds are multiplied in place, so a second boost on
// top would move the knight at 1.8 * 1.8 = 3.24 times its speed.
void Knight::AiBoost(float time) {
    if (boosting || boostPoint <= 0) return;
    boosting = true;
    startRoutine(boostSpeed(time));
}

Routine Knight::boostSpeed(float time) {
    headAnim->setTimeScale(BOOST_ANIM_SPEED);
    shadowAnim->setTimeScale(BOOST_ANIM_SPEED);
    moveSpeed *= BOOST_MOVE_FACTOR;
    rotateSpeed *= BOOST_ROTATE_FACTOR;
    // A fade left from the previous boost would go on shortening the trail that is set to full
    // length here.
    stopRoutine(removeTrailRoutine_);
    boostTrail->time = BOOST_TRAIL_TIME;
    boostTrail->emitting = true;

    float boosted = 0;
    // Ends at the requested time or on an empty reserve, whichever comes first: a full reserve of
    // 10 drained at 4 per second lasts about 2.5 s, even if 4 s were asked for. The last step may
    // take the reserve slightly below zero, which AiBoost() treats as empty.
    while (boosted < time && boostPoint > 0) {
        boosted += deltaTime();
        co_await waitSeconds(deltaTime());
        boostPoint -= BOOST_DRAIN * deltaTime();
    }

    removeTrailRoutine_ = startRoutine(removeTrail());
    headAnim->setTimeScale(1);
    shadowAnim->setTimeScale(1);
    resetSpeeds();
    boosting = false;
}

// A free function has no component clock, so the frame time comes from the trail's scene. The
// trail keeps emitting while it shrinks; from 0.75 s at 0.1 per second that takes about 7.5 s.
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

PieceFan Knight::divideIntoPieces(Vec3 enemyPosition) {
    // A spear of 3.4 gives 4 pieces and a unit of 100 / 5 = 20 degrees, so they leave at 0, -20,
    // 40 and -60 degrees from the line away from the killer. The lower bound of 0 also keeps the
    // divisor below at 1 or more.
    const int count = std::max(0, static_cast<int>(spearSize) + 1);
    // Whole degrees: the unit is an integer division, as the fan has always been drawn.
    const float fanUnit = static_cast<float>(100 / (count + 1));
    PoolManager* pool = PoolManager::Instance;
    if (!pool) return {0, fanUnit};
    const Vec3 here = gameObject()->position();
    int spawned = 0;
    for (int k = 0; k < count; ++k) {
        GameObject* piece = pool->Spawn(BOOST_PIECE, Vec3{here.x, here.y, 0}, Quat::identity());
        if (!piece) continue; // the pool is exhausted: this piece is lost
        ++spawned;
        if (Sprite* s = piece->getComponent<Sprite>()) s->color = knightColor;
        const Vec3 away = piece->position() - enemyPosition;
        // Alternate sides: 0, -1, +2, -3, ... times the fan unit.
        const float degree = static_cast<float>(k) * fanUnit;
        const Vec2 turned = Quat::fromDegrees(k % 2 == 0 ? degree : -degree).rotate(away.xy());
        const float r = random().range(1.5f, 2.0f);
        // The direction is not normalised, so the push grows with the distance to the killer: 300
        // to 400 times that distance.
        if (auto* pieceBody = piece->getComponent<Rigidbody2D>()) pieceBody->addForce(turned * (200.0f * r));
    }
    return {spawned, fanUnit};
}

void Knight::die() {
    // With this set, onTriggerEnter() ignores further contacts and update() stops touching the
    // glow.
    isDead = true;
    headAnim->setTimeScale(0);
    shadowAnim->setTimeScale(0);
    spear->setActive(false);
    showParts(false);
    handGlow->setActive(false);
    spearGlow->setActive(false);
    if (pController) pController->knightDied();
    moveSpeed = 0;
    rotateSpeed = 0;
    rgbd->setVelocity({0, 0});
    startRoutine(fadeOutCoroutine(1));
    startRoutine(dieEffectCoroutine());
}

// Alpha drops by 0.05 every 0.075 s, so the effect lasts about 1.5 s. That outlasts the 1 s name
// fade started beside it, so the label has faded before a bot is handed to the pool.
Routine Knight::dieEffectCoroutine() {
    Color fade = dieEffectSprite->color.withAlpha(1);
    dieEffectSprite->color = fade;
    dieEffect->setActive(true);
    while (fade.a > 0) {
        fade.a -= 0.05f;
        co_await waitSeconds(0.075);
        dieEffectSprite->color = fade;
    }
    dieEffect->setActive(false);

    if (isPlayer()) {
        startRoutine(match().playerDeathShown());
    } else if (PoolManager::Instance) {
        // Switches this object off and on: this routine ends here, the next life begins.
        PoolManager::Instance->Despawn(gameObject());
    }
}

// Alpha falls by one per second whatever the duration: 1 s fades the name out fully, while 0.5 s
// would leave it half visible. The colour is kept in a member so that screenShotEnabler() can
// restore it.
Routine Knight::fadeOutCoroutine(float time) {
    nameFade_ = Color::white();
    while (time > 0) {
        time -= deltaTime();
        nameFade_.a -= deltaTime();
        playerName->color = nameFade_;
        co_await waitSeconds(deltaTime());
    }
}

// Meant for a knight whose parts are already hidden, since it ends by hiding them. The spear is
// not brought back.
Routine Knight::screenShotEnabler() {
    showParts(true);
    playerName->color = Color::white();
    co_await waitSeconds(0.2);
    showParts(false);
    playerName->color = nameFade_;
}

// ---- Nearest-target tracking --------------------------------------------------

Routine Knight::getNearestKnight() {
    // Only the bots act on their target.
    if (pController) co_return;
    while (true) {
        co_await waitSeconds(TRACKING_PERIOD);

        Knight* player = match().playerKnight();
        GameObject* playerObject = player ? player->gameObject() : nullptr;
        const bool playerActive = playerObject && playerObject->activeInHierarchy();
        // Outside a match the player's knight is inactive, and dead after its last life.
        const bool playerInPlay = playerActive && !player->isDead;

        // A bot close to the living player always turns on it.
        if (playerInPlay && Vec2::distance(playerObject->position().xy(), position2D()) <= PLAYER_PROXIMITY) {
            nearestKnight = playerObject;
            if (brain) brain->state = AIState::Targeting;
            continue;
        }

        // A bot without the hunting roll takes its target from the registry, and so does a hunter
        // while the player's knight is inactive.
        if (!playerTargetter || !playerActive) {
            if (AIManager::Instance)
                nearestKnight = AIManager::Instance->requestCloserKnight(gameObject(), registrySlot_);
        } else if (playerInPlay) {
            nearestKnight = playerObject;
        }
        // Otherwise the player is dying: keep the current target.

        if (!nearestKnight || !brain) continue;
        if (playerInPlay && nearestKnight->activeInHierarchy() &&
            nearestKnight->name() == playerObject->name()) {
            brain->state = AIState::Targeting;
        }
        // Targeting takes precedence: a piece within 15 turns the bot to farming only if it is not
        // already after a knight.
        if (brain->state != AIState::Targeting && nearestPiece &&
            Vec2::distance(nearestPiece->position().xy(), position2D()) < FARMING_DISTANCE) {
            brain->state = AIState::Farming;
        }
    }
}

// Runs for the player's knight as well, but there it only records the nearest piece; the steering
// call is for bots.
Routine Knight::getNearestBoostPiece() {
    while (true) {
        co_await waitSeconds(PIECE_PERIOD);
        if (!AIManager::Instance) continue;
        nearestPiece = AIManager::Instance->requestClosestBoostPiece(gameObject());
        if (!nearestPiece) continue;
        const Vec2 me = position2D();
        const Vec2 piece = nearestPiece->position().xy();
        // The box is tested per axis, so a piece 7 across and 7 up still counts although it is 9.9
        // away. Hunters never turn aside for pieces here.
        if (std::fabs(me.x - piece.x) < RUN_TO_PIECE_BOX && std::fabs(me.y - piece.y) < RUN_TO_PIECE_BOX &&
            !pController && brain && brain->difficulty != AIDifficulty::Hunter) {
            brain->RunToPieces(piece - me);
        }
    }
}

// Redirects a copied knight's pointers from the original's objects to its own. A new pointer
// member needs a line here, or the copy would go on using the original's part.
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
    map(rgbd);
    map(dieEffectSprite);
    map(handGlowSprite);
    map(spearGlowSprite);
    map(nearestKnight);
    map(nearestPiece);
    // The steering is found again when the copy wakes; the interfaces are not components.
    pController = nullptr;
    brain = nullptr;
    // A slot lives inside its skeleton; the copy finds its own before its first frame.
    crownSlot = nullptr;
    // The copy has no trail fade of its own yet, so its first boost must not try to stop the
    // original's.
    removeTrailRoutine_ = {};
    registrySlot_ = -1; // a copy is another fighter
}

} // namespace vl
