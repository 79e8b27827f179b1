/*
 * Each update takes the first branch that applies: an advertisement on screen, an inactive player
 * object, or a running match. The first two release the axes and the engine button, so no input
 * from the match is left held under a card or menu. Each branch advances its own timers, which
 * stand still while another branch runs.
 */
#include "app/Autopilot.h"

#include "app/Game.h"
#include "app/MatchRecorder.h"

#include "fighters/Knight.h"
#include "hud/AdCard.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/ui/UI.h"

namespace vl {

void Autopilot::remapReferences(const ReferenceMap& m) {
    m(playButton);
    m(biggerStartButton);
}

void Autopilot::update() {
    GameManager* gm = GameManager::Instance;
    if (!gm || !gm->player) return;
    Input& input = Input::get();
    float dt = deltaTime();
    GameObject* playerObj = gm->player->gameObject();

    if (AdCard* ad = AdCard::onScreen()) {
        input.setRawAxes(0, 0);
        input.setEngineButton(false);
        if (++adTimer_ < adFrames) return;
        adTimer_ = 0;
        if (ad->closeButton) press(*ad->closeButton);
        ++adsClosed;
        return;
    }

    if (!playerObj->activeInHierarchy()) {
        input.setRawAxes(0, 0);
        input.setEngineButton(false);
        if (matchesToPlay >= 0 && matchesStarted >= matchesToPlay) return;
        if (!gm->deadScene || !gm->deadScene->activeInHierarchy()) return;
        menuTimer_ += dt;
        if (menuTimer_ < menuDelay) return;
        // Cleared even when neither button is showing, so the next try comes after another full
        // menuDelay and matchesStarted counts real presses.
        menuTimer_ = 0;
        // Read, the how-to card goes; then whichever play button the records screen shows.
        if (gm->tutorialScene && gm->tutorialScene->activeInHierarchy()) {
            if (recorder)
                recorder->closeTutorial(*gm);
            else
                gm->CloseTutorial();
        }
        Button* b = nullptr;
        if (biggerStartButton && biggerStartButton->gameObject()->activeInHierarchy())
            b = biggerStartButton;
        else if (playButton && playButton->gameObject()->activeInHierarchy())
            b = playButton;
        if (b) {
            press(*b);
            ++matchesStarted;
        }
        return;
    }

    Vec3 p = playerObj->position();
    turnTimer_ -= dt;
    const float margin = 16.0f;
    if (!gm->arena.contains(p.xy(), margin)) {
        wish_ = (gm->arena.centre() - Vec2{p.x, p.y}).normalized();
        // Renewed on each update spent outside the margin, so the heading to the centre lasts half
        // a second after the fighter is back inside, before a random one is drawn.
        turnTimer_ = 0.5f;
    } else if (turnTimer_ <= 0) {
        wish_ = Vec2{rng_.range(-1.0f, 1.0f), rng_.range(-1.0f, 1.0f)}.normalized();
        if (wish_ == Vec2{0, 0}) wish_ = {1, 0};
        turnTimer_ = rng_.range(0.6f, 2.2f);
    }
    input.setRawAxes(wish_.x, wish_.y);

    if (boostHold_ > 0) {
        boostHold_ -= dt;
        input.setEngineButton(boostHold_ > 0);
    } else {
        input.setEngineButton(false);
        boostTimer_ -= dt;
        if (boostTimer_ <= 0) {
            // Drawn again whether or not a boost follows: with 3 boost points or fewer the pilot
            // waits another 2 to 6 seconds. The button goes down on the next update, and this wait
            // stands still during the hold.
            boostTimer_ = rng_.range(2.0f, 6.0f);
            if (gm->player->boostPoint > 3) boostHold_ = rng_.range(0.3f, 1.0f);
        }
    }
}

void Autopilot::press(Button& b) {
    if (recorder)
        recorder->press(b);
    else
        b.click();
}

Autopilot* addAutopilot(Game& game, std::uint64_t seed, int matchesToPlay) {
    auto* pilot = game.scene->createObject("Autopilot")->addComponent<Autopilot>(seed);
    pilot->playButton = game.refs.playButton;
    pilot->biggerStartButton = game.refs.biggerStartButton;
    pilot->matchesToPlay = matchesToPlay;
    pilot->recorder = game.recorder;
    return pilot;
}

} // namespace vl
