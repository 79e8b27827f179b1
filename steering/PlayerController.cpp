/*
 * Each frame the player's input is rounded to fixed steps and blended into a heading; the knight's
 * body turns towards that heading, and the velocity follows the body rather than the input. A
 * boost starts on the first frame it is held with points left, drains points while it lasts, and
 * gives way to the base speeds on each live frame without it. Both paths share boostButtonClicked,
 * the knight's speeds and the table of trail fades. The glow is split in two: a routine lights it
 * and update() fades it out. awake() has to collect the references first, as the rest uses them
 * without null checks.
 */
#include "steering/PlayerController.h"

#include <cmath>

#include "base/Feedback.h"
#include "fighters/FighterMatch.h"
#include "fighters/Knight.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneRefs.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/Services.h"
#include "platform/ui/UI.h"

namespace vl {

PlayerController* PlayerController::Instance = nullptr;
ControlTap* PlayerController::tap = nullptr;

PlayerControl PlayerControl::from(float horizontal, float vertical, bool boost) {
    auto held = [](float v) {
        // NaN is the only value unequal to itself. It would pass both comparisons of the clamp
        // below and reach lround, which has no defined result for it.
        if (!(v == v)) return std::int8_t{0};
        v = v < -1 ? -1 : v > 1 ? 1 : v;
        // The clamp keeps the product within -127..127, so it fits int8_t. An axis of 0.5 gives
        // 63.5, is held as 64 and is read back by x() as 64/127, about 0.504.
        return static_cast<std::int8_t>(std::lround(v * AXIS_STEPS));
    };
    return {held(horizontal), held(vertical), boost};
}

namespace {
constexpr int ARROW_SCHEME = 1;
constexpr float ARROW_PIXELS_PER_UNIT = 250;
constexpr float ZOOM_DIVIDER = 1.35f;
constexpr float GLOW_FADE = 1.25f;

// The button images are shown and hidden with their objects, as the scene lays them out.
void show(UIImage* image, bool shown) { image->gameObject()->setActive(shown); }
} // namespace

void PlayerController::awake() {
    // A second controller removes itself before it touches Instance, so the first one stays
    // registered.
    if (Instance && Instance != this) {
        gameObject()->removeComponent(this);
        return;
    }
    Instance = this;
    rb2D = gameObject()->getComponent<Rigidbody2D>();
    if (!playerKnight) playerKnight = gameObject()->getComponent<Knight>();
    const bool complete =
        checkSceneRefs("PlayerController", {{"gameCamera", gameCamera},
                                            {"playerKnight", playerKnight},
                                            {"controllerArrow", controllerArrow},
                                            {"boostBarGlow", boostBarGlow},
                                            {"boostBarCursorImage", boostBarCursorImage},
                                            {"boostGlowImage", boostGlowImage},
                                            {"speedButtonImage", speedButtonImage},
                                            {"speedButtonHoverImage", speedButtonHoverImage},
                                            {"rigid body", rb2D}});
    if (!complete) setEnabled(false);
}

void PlayerController::onDestroy() {
    // A duplicate that goes away must not clear the pointer to the controller still in use.
    if (Instance == this) Instance = nullptr;
}

int PlayerController::controllerType() const {
    return FighterMatch::current ? FighterMatch::current->setup().controllerType : 0;
}

void PlayerController::onEnable() {
    isBoostBarGlowing = false;
    boostButtonClicked = false;
    trailFadeCount_ = 0; // the previous life's fades ended with the object
    playerKnight->boostPoint = Knight::MAX_BOOST_POINT;
    boostBarGlow->setActive(false);
    show(speedButtonImage, true);
    show(speedButtonHoverImage, false);
    setBoostFill(1);
    boostBarCursorImage->color = playerKnight->knightColor;
    const int type = controllerType();
    if (type == ARROW_SCHEME) {
        controllerArrow->setLocalScale({1, 1, 1});
        if (Sprite* arrow = controllerArrow->getComponent<Sprite>()) arrow->color = playerKnight->knightColor;
    }
    Services::analytics().designEvent("GD_Player_StartingControllerType", static_cast<float>(type));
}

void PlayerController::setBoostFill(float fill) {
    fill = clamp01(fill);
    if (fill <= 0.01f) fill = 0;
    boostBarCursorImage->fillAmount = fill;
    boostGlowImage->fillAmount = fill;
}

void PlayerController::update() {
    Knight* k = playerKnight;
    FighterMatch* match = FighterMatch::current;
    // endBoost() reads FighterMatch::current without a check of its own, so this return also
    // guards that call.
    if (!match || k->isDead) return;
    const MatchSetup& setup = match->setup();
    const float dt = deltaTime();
    const int type = controllerType();

    match->addPlayerSurvivalTime(dt);
    const Input& input = Input::get();
    PlayerControl control = PlayerControl::from(input.getAxisRaw("Horizontal"), input.getAxisRaw("Vertical"),
                                                input.getButton("Boost"));
    // The tap may change control in place, so it runs before the steering and the boost test read
    // it.
    if (tap) tap->control(control);
    MovementInput(control);

    // Heading angle in 0..360, and the body aimed at heading + 180 (it moves along -x).
    float a = Vec2::angle({1, 0}, lastDirection);
    // The sign of the cross product tells a downward heading from an upward one. For (0, -1) the
    // angle is 90 and z is -1, so a becomes 270 and the body aims at 450, the same as 90, which
    // turns its (-1, 0) front to (0, -1).
    if (Vec3::cross({1, 0, 0}, {lastDirection.x, lastDirection.y, 0}).z < 0) a = 360 - a;
    angle = a + 180;
    k->body->setRotation(Quat::nlerp(k->body->rotation(), Quat::fromDegrees(angle), dt * k->rotateSpeed));

    // boostButtonClicked still holds the last frame's value here. When the points run out during a
    // boost, the button dims one frame later, after endBoost() has cleared the flag.
    if (k->boostPoint > 0)
        speedButtonImage->color = Color::white();
    else if (!boostButtonClicked)
        speedButtonImage->color = lowAlphaWhite;
    fadeBoostBarGlow(dt);

    // Running out of points ends the boost even with the button held. The drain may carry
    // boostPoint a little below zero, which this test treats as empty.
    if (control.boost && k->boostPoint > 0) {
        // startBoost() multiplies the speeds, so it must run once per boost and not on each held
        // frame.
        if (!boostButtonClicked) startBoost(type);
        setBoostFill(k->boostPoint / Knight::MAX_BOOST_POINT);
        k->boostPoint -= Knight::BOOST_DRAIN * dt;
    } else {
        endBoost(type);
    }

    // This follows the boost step, so a boost that starts or ends changes the speed in the same
    // frame.
    rb2D->setVelocity(k->body->rotation().rotate({-1, 0}) * k->moveSpeed);
    // A spear 2.7 longer than at the start adds 2.7 / 1.35 = 2 to the view, from 10 to 12 with the
    // default zoom.
    gameCamera->orthographicSize = initialZoomFactor + (k->spearSize - setup.initialSpearSize) / ZOOM_DIVIDER;
    if (type == ARROW_SCHEME) steerArrow();
}

void PlayerController::fadeBoostBarGlow(float dt) {
    if (!isBoostBarGlowing) return;
    if (glowColor_.a > 0) glowColor_.a -= GLOW_FADE * dt;
    boostGlowImage->color = glowColor_;
    if (glowColor_.a <= 0) {
        isBoostBarGlowing = false;
        boostBarGlow->setActive(false);
    }
}

void PlayerController::startBoost(int scheme) {
    Knight* k = playerKnight;
    boostButtonClicked = true;
    Feedback::cue(Cue::BoostStarted);
    k->headAnim->setTimeScale(Knight::BOOST_ANIM_SPEED);
    k->shadowAnim->setTimeScale(Knight::BOOST_ANIM_SPEED);
    k->moveSpeed *= Knight::BOOST_MOVE_FACTOR;
    k->rotateSpeed *= Knight::BOOST_ROTATE_FACTOR;
    // Earlier fades work on this same trail, so they are stopped before its time is set anew.
    stopTrailFades();
    k->boostTrail->time = Knight::BOOST_TRAIL_TIME;
    k->boostTrail->emitting = true;
    show(speedButtonImage, false);
    show(speedButtonHoverImage, true);
    if (scheme == ARROW_SCHEME) controllerArrow->setLocalScale({1.75f, 1.75f, 1.75f});
}

// Every frame without the boost held: the trail fades and the base speeds come back.
void PlayerController::endBoost(int scheme) {
    Knight* k = playerKnight;
    const MatchSetup& setup = FighterMatch::current->setup();
    boostButtonClicked = false;
    show(speedButtonImage, true);
    show(speedButtonHoverImage, false);
    startTrailFade();
    k->headAnim->setTimeScale(1);
    k->shadowAnim->setTimeScale(1);
    if (scheme == ARROW_SCHEME) controllerArrow->setLocalScale({1, 1, 1});
    // The speeds are assigned, not divided back, so repeated boosts leave no rounding error
    // behind. It also means that a change made to them elsewhere lasts only until the next frame
    // without a boost.
    if (k->spearSize < setup.initialSpearSize) {
        k->moveSpeed = setup.moveSpeedFor(k->spearSize);
        k->rotateSpeed = setup.rotateSpeedFor(k->spearSize);
    } else {
        k->moveSpeed = setup.initialMoveSpeed;
        k->rotateSpeed = setup.initialRotateSpeed;
    }
}

// The arrow scheme: an arrow under the knight that stretches with the drag.
void PlayerController::steerArrow() {
    Input& input = Input::get();
    if (input.pointerDown()) {
        firstTouchPos = input.pointerPosition();
        controllerArrow->setActive(true);
    }
    if (input.pointerDown() || input.pointerHeld()) {
        // Only the horizontal drag counts, to either side: 250 pixels left or right of the press
        // give a travel of 1 and put the arrow at x = -2.88.
        const float travel = std::fabs(firstTouchPos.x - input.pointerPosition().x) / ARROW_PIXELS_PER_UNIT;
        controllerArrow->setLocalPosition({-(initialArrowPos + travel), 0, 0});
        // angle already includes half a turn for the body, so another half brings the arrow back
        // to the heading itself.
        controllerArrow->setRotation(Quat::fromDegrees(angle + 180));
    }
    if (input.pointerUp()) controllerArrow->setActive(false);
}

void PlayerController::MovementInput(const PlayerControl& control) {
    horizontalMovement = control.x();
    verticalMovement = control.y();
    // With both axes at 0 a partial lerp only shortens direction and normalize() restores its
    // length, so a released stick keeps the heading.
    direction = Vec2::lerp(direction, {horizontalMovement, verticalMovement},
                           deltaTime() * playerKnight->rotateSpeed);
    direction.normalize(); // at most 1e-5 long becomes zero, and the heading holds
    if (direction.x != 0 || direction.y != 0) lastDirection = direction;
}

void PlayerController::startTrailFade() {
    RoutineHandle h = startRoutine(removeTrail());
    if (!isRoutineRunning(h)) return; // ended at once: nothing left to stop later
    if (trailFadeCount_ == MAX_TRAIL_FADES) {
        // Drop the handles of fades that have ended.
        int kept = 0;
        // Packs the running handles to the front in place. kept never passes i, so no handle is
        // overwritten before it is read.
        for (int i = 0; i < trailFadeCount_; ++i) {
            if (isRoutineRunning(trailFades_[i])) trailFades_[kept++] = trailFades_[i];
        }
        trailFadeCount_ = kept;
    }
    if (trailFadeCount_ == MAX_TRAIL_FADES) {
        // Untracked fades could not be stopped by the next boost; the running ones suffice.
        stopRoutine(h);
        return;
    }
    trailFades_[trailFadeCount_++] = h;
}

void PlayerController::stopTrailFades() {
    for (int i = 0; i < trailFadeCount_; ++i)
        stopRoutine(trailFades_[i]);
    trailFadeCount_ = 0;
}

Routine PlayerController::removeTrail() { return shrinkTrail(playerKnight->boostTrail); }

Routine PlayerController::glowEffect() {
    boostBarGlow->setActive(true);
    setBoostFill(playerKnight->boostPoint / Knight::MAX_BOOST_POINT);
    // At GLOW_FADE the alpha of 0.85 lasts about 0.68 s; update() does the fading once the flag
    // below is set.
    glowColor_ = Color{1, 1, 1, 0.85f};
    isBoostBarGlowing = true;
    co_await waitSeconds(0.75);
}

void PlayerController::knightDied() { controllerArrow->setActive(false); }

void PlayerController::remapReferences(const ReferenceMap& map) {
    // A copy needs its own targets for the pointer members, so a new pointer field belongs in this
    // list too.
    map(gameCamera);
    map(playerKnight);
    map(controllerArrow);
    map(boostBarGlow);
    map(boostBarCursorImage);
    map(boostGlowImage);
    map(speedButtonImage);
    map(speedButtonHoverImage);
    map(rb2D);
    // Routines of the original are not the copy's to stop.
    trailFadeCount_ = 0;
}

} // namespace vl
