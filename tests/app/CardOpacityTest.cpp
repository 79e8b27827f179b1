// Cards and panels are opaque: in a real window (SDL's software renderer on the
// offscreen video driver) the records card and the scoreboard draw the same pixels
// whether every knight, its name and the grid lie under them or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Window.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"

using namespace vl;

namespace {

constexpr float DT = 1.0f / 60;

// Pixels of `r` (shrunk by a few pixels: the corners are round) that differ.
int differing(const Image& a, const Image& b, const Rect& r) {
    int n = 0;
    for (int y = static_cast<int>(r.y) + 14; y < static_cast<int>(r.y + r.h) - 14; ++y)
        for (int x = static_cast<int>(r.x) + 14; x < static_cast<int>(r.x + r.w) - 14; ++x)
            for (int c = 0; c < 3; ++c)
                n += a.at(x, y)[c] != b.at(x, y)[c];
    return n;
}

// Every bot and its name moved under the screen point `at` of the main camera's view.
void crowdUnder(WindowGame& w, Vec2 at) {
    Game& g = w.game();
    const Vec2 world = g.render->screenToWorld(at);
    int i = 0;
    for (GameObject* bot : g.refs.gameManager->knights) {
        bot->setPosition(
            {world.x + static_cast<float>(i % 5) - 2, world.y + static_cast<float>(i / 5 % 3) - 1, 0});
        ++i;
    }
}

} // namespace

TEST(CardOpacity, NothingOfTheArenaShowsThroughTheRecordsCardOrTheScoreboard) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WindowConfig config;
    config.software = true;
    config.width = 844;
    config.height = 390;
    GameOptions options;
    options.assetsDir = VL_ASSETS_DIR;
    options.seed = 3;
    std::string error;
    auto w = WindowGame::open(config, options, /*autopilot=*/false, error);
    ASSERT_TRUE(w) << error;
    GameManager* gm = w->game().refs.gameManager;
    if (gm->tutorialScene) gm->tutorialScene->setActive(false);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(w->frame(DT));

    struct Case {
        const char* what;
        GameObject* panel;
        bool inMatch;
    };
    GameObject* records = nullptr;
    for (size_t i = 0; i < gm->deadScene->childCount(); ++i)
        if (gm->deadScene->child(i)->name() == "Card") records = gm->deadScene->child(i);
    ASSERT_TRUE(records);
    const Case cases[] = {{"the records card's title", records, false},
                          {"the scoreboard", gm->leaderBoard, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inMatch && !gm->inGameScene->activeSelf()) gm->startGame();
        ASSERT_TRUE(w->frame(DT));
        Rect r = c.panel->getComponent<RectLayout>()->screenRect;
        if (!c.inMatch) r.h = 70; // the title's strip: nothing in it moves or pulses
        ASSERT_GT(r.w, 60);
        // Every knight under the panel, then every knight far from it, the camera still.
        crowdUnder(*w, r.centre());
        ASSERT_TRUE(w->frame(0));
        const Image under = w->game().render->captureFrame();
        crowdUnder(*w, {-2000, -2000});
        ASSERT_TRUE(w->frame(0));
        const Image away = w->game().render->captureFrame();
        ASSERT_EQ(under.w, away.w);
        EXPECT_EQ(differing(under, away, r), 0);
    }
}
