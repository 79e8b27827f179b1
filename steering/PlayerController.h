#pragma once

#include <cstdint>

#include "fighters/KnightSteering.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vl {

class Knight;
class Camera;
class Rigidbody2D;
class UIImage;
class Sprite;

// Turns the player's input into the motion of the player's knight, runs its boost
// and zooms the camera out as the spear grows.
// The player's control as the knight reads it each step, after the control mapping: the
// axes held at whole 1/127 steps, so a record of them plays back the very same numbers.
struct PlayerControl {
    std::int8_t horizontal = 0, vertical = 0;
    bool boost = false;
    static constexpr float AXIS_STEPS = 127;
    [[nodiscard]] static PlayerControl from(float horizontal, float vertical, bool boost);
    [[nodiscard]] float x() const { return horizontal / AXIS_STEPS; }
    [[nodiscard]] float y() const { return vertical / AXIS_STEPS; }
    bool operator==(const PlayerControl&) const = default;
};

// Sees each step's control before the knight uses it: a record keeps it, a replay puts
// the recorded one in its place.
class ControlTap {
public:
    virtual ~ControlTap() = default;
    virtual void control(PlayerControl& c) = 0;
};

class PlayerController : public Behaviour<PlayerController>, public PlayerSteering {
public:
    static PlayerController* Instance;
    static ControlTap* tap; // null: the control goes straight to the knight

    // Scene values.
    Camera* gameCamera = nullptr;
    float initialZoomFactor = 10;
    Knight* playerKnight = nullptr;
    GameObject* controllerArrow = nullptr;
    GameObject* boostBarGlow = nullptr;
    UIImage* boostBarCursorImage = nullptr;
    UIImage* boostGlowImage = nullptr;
    UIImage* speedButtonImage = nullptr;
    UIImage* speedButtonHoverImage = nullptr;
    Color lowAlphaWhite{1, 1, 1, 0.35f};

    // Run-time state.
    Vec2 direction{0, 0};
    Vec2 lastDirection{0, 1};
    float angle = 0;
    Rigidbody2D* rb2D = nullptr;
    bool boostButtonClicked = false;
    Vec2 firstTouchPos{0, 0};
    float initialArrowPos = 1.88f;
    bool isBoostBarGlowing = false;
    float horizontalMovement = 0, verticalMovement = 0;

    void awake() override;
    void onEnable() override;
    void update() override;
    void onDestroy() override;
    void remapReferences(const ReferenceMap& map) override;

    void MovementInput(const PlayerControl& control);
    Routine removeTrail();
    // Runs on the component that starts it (the contact handler).
    Routine glowEffect() override;
    void knightDied() override;

private:
    [[nodiscard]] int controllerType() const;
    void startBoost(int scheme);
    void endBoost(int scheme);
    void fadeBoostBarGlow(float dt);
    void steerArrow();
    Color glowColor_; // the boost bar's glow after a pickup, fading out
    // Both bar fills, with a nearly empty bar shown as empty.
    void setBoostFill(float fill);
    void startTrailFade();
    void stopTrailFades();
    // Every frame without boost starts one more fade; a boost start stops them all.
    static constexpr int MAX_TRAIL_FADES = 512;
    RoutineHandle trailFades_[MAX_TRAIL_FADES];
    int trailFadeCount_ = 0;
};

} // namespace vl
