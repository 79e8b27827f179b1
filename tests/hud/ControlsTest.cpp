// The player's controls on the whole scene: the on-screen joystick and boost button
// answer the named axes and button, the keyboard answers when they sit idle, and the
// arena wall keeps the player's knight inside.
#include <gtest/gtest.h>

#include "app/Game.h"
#include "fighters/Knight.h"
#include "hud/LeaderboardScreen.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"
#include "tests/support/GameLaunch.h"

using namespace vl;

namespace {

struct Playing {
    std::unique_ptr<Game> game;
    std::unique_ptr<UISystem> ui;
    Playing() {
        game = test::launchGame(21);
        ui = std::make_unique<UISystem>(*game->scene, *game->render);
        GameManager::Instance->startGame();
        game->step(1.0f / 60);
        ui->layoutNow();
    }
    ~Playing() {
        Input::get().setRawAxes(0, 0);
        Input::get().setEngineButton(false);
    }
    Vec2 centreOf(GameObject* o) {
        const Rect& r = o->getComponent<RectLayout>()->screenRect;
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
};

} // namespace

TEST(Controls, OnScreenJoystickAndBoostButtonAnswerTheNamedInputs) {
    Playing p;
    GameManager* gm = GameManager::Instance;
    Input& in = Input::get();
    in.setRawAxes(0, 0);

    Vec2 base = p.centreOf(gm->joyStick->gameObject());
    p.ui->pointerDown(1, base);
    p.ui->pointerMove(1, base + Vec2{80, 0}); // screen y grows downwards
    p.game->step(1.0f / 60);
    EXPECT_GT(in.getAxisRaw("Horizontal"), 0.3f);
    EXPECT_NEAR(in.getAxisRaw("Vertical"), 0.0f, 0.05f);

    Vec2 boost = p.centreOf(gm->boostButton->gameObject());
    p.ui->pointerDown(2, boost); // a second finger, while the first steers
    p.game->step(1.0f / 60);
    EXPECT_TRUE(in.getButton("Boost"));
    EXPECT_GT(in.getAxisRaw("Horizontal"), 0.3f);

    p.ui->pointerUp(2, boost);
    p.ui->pointerUp(1, base + Vec2{80, 0});
    p.game->step(1.0f / 60);
    EXPECT_FALSE(in.getButton("Boost"));
    // The thumb may land anywhere in the lower left; the middle of the screen is not a joystick.
    p.ui->pointerDown(3, {500, 320});
    p.ui->pointerMove(3, {500, 240});
    p.game->step(1.0f / 60);
    EXPECT_GT(in.getAxisRaw("Vertical"), 0.3f);
    p.ui->pointerUp(3, {500, 240});
    p.ui->pointerDown(4, {760, 360});
    p.ui->pointerMove(4, {840, 360});
    p.game->step(1.0f / 60);
    EXPECT_EQ(in.getAxisRaw("Horizontal"), 0.0f);
    p.ui->pointerUp(4, {840, 360});

    // With the joystick idle the keyboard answers.
    in.setRawAxes(-1, 0);
    EXPECT_EQ(in.getAxisRaw("Horizontal"), -1.0f);
}

TEST(Controls, TheArenaWallKeepsThePlayersKnightInside) {
    Playing p;
    GameManager* gm = GameManager::Instance;
    GameObject* knight = gm->player->gameObject();
    // The wall stands where the bots' edge zone begins.
    const float wall = gm->arena.maxX - Arena::EDGE_ZONE;
    // Heading right, three units from the wall.
    Input::get().setRawAxes(1, 0);
    for (int i = 0; i < 60; ++i)
        p.game->step(1.0f / 60);
    knight->setPosition({wall - 3, 0, 0});
    float furthest = -1e9f;
    for (int i = 0; i < 120 && knight->activeSelf(); ++i) {
        p.game->step(1.0f / 60);
        furthest = std::max(furthest, knight->position().x);
        ASSERT_LE(knight->position().x, wall) << "frame " << i;
    }
    ASSERT_TRUE(knight->activeSelf());
    EXPECT_GT(furthest, wall - 1.0f) << "it reached the wall";
}

TEST(Controls, SubmitPressesTheShownPlayButtonAndClosesTheRankings) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    GameManager* gm = GameManager::Instance;
    Input& in = Input::get();

    // A first launch: the how-to card lies over the records screen, and Submit closes it first.
    game->step(1.0f / 60);
    ASSERT_TRUE(gm->tutorialScene->activeInHierarchy());
    in.beginFrame();
    in.pressSubmit();
    game->step(1.0f / 60);
    EXPECT_FALSE(gm->tutorialScene->activeInHierarchy());
    EXPECT_FALSE(gm->player->gameObject()->activeSelf());

    game->refs.rankings->show();
    in.beginFrame();
    in.pressSubmit();
    game->step(1.0f / 60);
    EXPECT_FALSE(game->refs.rankings->panel->activeSelf()) << "Submit first closes the rankings";
    EXPECT_FALSE(gm->player->gameObject()->activeSelf());

    in.beginFrame();
    game->step(1.0f / 60);
    EXPECT_FALSE(gm->player->gameObject()->activeSelf()) << "a press counts for its own frame only";

    in.pressSubmit();
    game->step(1.0f / 60);
    EXPECT_TRUE(gm->player->gameObject()->activeSelf());
    EXPECT_TRUE(gm->inGameScene->activeSelf());
    in.beginFrame();
}
