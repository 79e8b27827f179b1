#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/Render.h"

namespace vl {

class PlayerController;
class Brain;
class Rigidbody2D;

// Shortens a boost trail by 0.1 s of trail per second until it is gone, then hides
// it: the fade after a boost, for the bots' own boosts and the player's alike.
Routine shrinkTrail(Trail* trail);

// The one fighter class: the player's knight and every bot. The steering component
// beside it (PlayerController or Brain) makes the difference.
class Knight : public Behaviour<Knight> {
public:
    // A boost, the bots' and the player's alike: faster, more agile, a livelier bob and
    // a trail, paid for from the reserve.
    static constexpr float BOOST_MOVE_FACTOR = 1.8f;
    static constexpr float BOOST_ROTATE_FACTOR = 1.15f;
    static constexpr float BOOST_ANIM_SPEED = 1.5f;
    static constexpr float BOOST_TRAIL_TIME = 0.75f; // seconds of trail
    static constexpr float BOOST_DRAIN = 4;          // reserve per second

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

    // Found at creation.
    PlayerController* pController = nullptr;
    Brain* brain = nullptr;
    Rigidbody2D* rgbd = nullptr;
    Sprite* dieEffectSprite = nullptr;
    Sprite* handGlowSprite = nullptr;
    Sprite* spearGlowSprite = nullptr;
    Skeleton::Slot* crownSlot = nullptr;

    // State.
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
    Color tempGlowColor;
    Vec3 tempSpearSize;
    Color tempTrailColor;
    Vec2 newPosition;
    float dist = 0;
    int tryCount = 0;
    bool canSpawn = false;
    Vec2 pieceDirection;
    float boostTimer = 0;
    Color tempColor;
    Color tempDieEffectColor;
    int numberOfPieces = 0;
    std::vector<GameObject*> pieceList;
    float baseDegree = 0;
    float degree = 0;
    Vec3 dragPositionVector;

    void awake() override;
    void start() override;
    void onEnable() override;
    void update() override;
    void remapReferences(const ReferenceMap& map) override;

    void SetName(const std::string& jellyname);
    void gainScore(float enemySize, bool isFirstGain);
    void gainBoostScore();
    void AiBoost(float time);
    void die();
    void divideIntoPieces(Vec3 enemyPosition);
    Routine screenShotEnabler();

    // Internal steps, public for the tests that drive them.
    void resetValues();
    void fadePlayerName(bool fadeOut, float time);
    void findClosestKnight(Vec2 tempPosition);
    Routine courutineStarter(float time);
    Routine updatePositionRoutine();
    Routine getNearestKnight();
    Routine getNearestBoostPiece();
    Routine boostSpeed(float time);
    Routine removeTrail();
    Routine dieEffectCourutine();
    Routine fadeOutCourutine(float time);

    [[nodiscard]] bool isPlayer() const { return pController != nullptr; }
    [[nodiscard]] Vec2 position2D() const;

private:
    void placePlayer();
    void placeBot();
    void rollPlayerTargetting();
    Vec2 drawCandidate();
    void setTrailColours();
    RoutineHandle removeTrailRoutine_;   // this knight's own trail fade after a bot boost
    std::vector<Sprite*> spriteScratch_; // reused by the colouring pass of every life
};

} // namespace vl
