#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/Render.h"

namespace vl {

class BotSteering;
class PlayerSteering;
class FighterMatch;
class Rigidbody2D;

// Shortens a boost trail by 0.1 s of trail per second until it is gone, then hides
// it: the fade after a boost, for the bots' own boosts and the player's alike.
Routine shrinkTrail(Trail* trail);

// How the player's knight found its spot for a life: the spot, its distance to the
// nearest bot and the number of tries it took.
struct SpawnSearch {
    Vec2 position;
    float nearestBotDistance = 0;
    int tries = 0;
};

// The fan a death throws: how many pieces the pool gave, and the angle step between them.
struct PieceFan {
    int pieces = 0;
    float fanUnit = 0;
};

// The one fighter class: the player's knight and every bot. The steering component
// beside it (the player's controller or a bot's brain) makes the difference.
class Knight : public Behaviour<Knight> {
public:
    // A boost, the bots' and the player's alike: faster, more agile, a livelier bob and
    // a trail, paid for from the reserve.
    static constexpr float BOOST_MOVE_FACTOR = 1.8f;
    static constexpr float BOOST_ROTATE_FACTOR = 1.15f;
    static constexpr float BOOST_ANIM_SPEED = 1.5f;
    static constexpr float BOOST_TRAIL_TIME = 0.75f; // seconds of trail
    static constexpr float BOOST_DRAIN = 4;          // reserve per second
    static constexpr float MAX_BOOST_POINT = 10;
    // A kill is worth this many points per unit of the victim's spear.
    static constexpr float POINTS_PER_SPEAR_UNIT = 50;

    // Scene references and values.
    TextLabel* playerName = nullptr;
    GameObject* dieEffect = nullptr;
    GameObject* hand = nullptr;
    GameObject* handGlow = nullptr;
    GameObject* spearGlow = nullptr;
    Skeleton* headAnim = nullptr;
    Skeleton* shadowAnim = nullptr;
    GameObject* body = nullptr;
    GameObject* spear = nullptr;
    Trail* boostTrail = nullptr;
    Color nameColor = Color::white();
    bool isSkinEquipped = false;

    // Found at creation: the steering beside this knight (one of the two) and the parts' art.
    PlayerSteering* pController = nullptr;
    BotSteering* brain = nullptr;
    Rigidbody2D* rgbd = nullptr;
    Sprite* dieEffectSprite = nullptr;
    Sprite* handGlowSprite = nullptr;
    Sprite* spearGlowSprite = nullptr;
    Skeleton::Slot* crownSlot = nullptr;

    // State of this life.
    int score = 0;
    float spearSize = 0;
    float moveSpeed = 0;
    float rotateSpeed = 0;
    float boostPoint = 0;
    bool isDead = false;
    bool boosting = false;
    bool playerTargetter = false;
    Color knightColor = Color::white();
    GameObject* nearestKnight = nullptr;
    GameObject* nearestPiece = nullptr;
    bool isSpearGlowing = false;

    void awake() override;
    void start() override;
    void onEnable() override;
    void update() override;
    void remapReferences(const ReferenceMap& map) override;

    void SetName(const std::string& name);
    void gainScore(float enemySize, bool isFirstGain);
    void gainBoostScore();
    void AiBoost(float time);
    void die();
    // Scatters spearSize + 1 pieces in the knight's colour away from the killer.
    PieceFan divideIntoPieces(Vec3 enemyPosition);
    Routine screenShotEnabler();

    // Internal steps, public for the tests that drive them.
    void resetValues();
    void fadePlayerName(bool fadeOut, float time);
    Routine coroutineStarter(float time);
    Routine updatePositionRoutine();
    Routine getNearestKnight();
    Routine getNearestBoostPiece();
    Routine boostSpeed(float time);
    Routine removeTrail();
    Routine dieEffectCoroutine();
    Routine fadeOutCoroutine(float time);

    [[nodiscard]] bool isPlayer() const { return pController != nullptr; }
    [[nodiscard]] Vec2 position2D() const;
    [[nodiscard]] const SpawnSearch& lastSpawnSearch() const { return lastSpawn_; }

private:
    [[nodiscard]] static FighterMatch& match();
    [[nodiscard]] float nearestBotDistance(Vec2 spot) const;
    SpawnSearch searchPlayerSpawn();
    void placePlayer();
    void placeBot();
    void rollPlayerTargeting();
    void colourParts();
    void setTrailColours();
    void setSpearLength();
    void showParts(bool shown);
    void resetSpeeds();

    SpawnSearch lastSpawn_;
    int registrySlot_ = -1;              // this fighter's index in the registry, once looked up
    Color glowColor_;                    // the kill glow, fading out frame by frame
    Color nameFade_;                     // the name label's colour while it fades out
    RoutineHandle removeTrailRoutine_;   // this knight's own trail fade after a bot boost
    std::vector<Sprite*> spriteScratch_; // reused by the colouring pass of every life
};

} // namespace vl
