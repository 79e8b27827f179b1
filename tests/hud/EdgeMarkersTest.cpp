// The HUD over a match at phone sizes, in the real scene laid out by the UI system: a
// bot coming at the player's knight from off the screen gets an arrow at that edge,
// inside the safe part and clear of the panels, one under the scoreboard an arrow at its
// edge; one going away, one in view or one far off gets none. The camera keeps the knight in the open part of
// the view, and that changes nothing of a seeded match.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/Game.h"
#include "fighters/Knight.h"
#include "hud/EdgeMarkers.h"
#include "hud/OpenView.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"
#include "platform/render/RenderWorld.h"
#include "platform/ui/UI.h"
#include "platform/ui/UISystem.h"
#include "steering/Brain.h"
#include "tests/support/GameLaunch.h"

using namespace vl;

namespace {

constexpr float DT = 1.0f / 60;

struct Hud {
    std::unique_ptr<Game> game;
    std::unique_ptr<UISystem> ui;
    GameManager* gm = nullptr;

    Hud(int w, int h, Insets insets, std::uint64_t seed = 5) {
        game = test::launchGame(seed);
        ui = std::make_unique<UISystem>(*game->scene, *game->render);
        game->render->setScreenSize(w, h);
        game->refs.canvas->safeInsets = insets;
        gm = game->refs.gameManager;
    }
    ~Hud() {
        ui.reset();
        game.reset();
        Input::get().reset();
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            Input::get().beginFrame();
            game->step(DT);
        }
    }
};

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string show(const Rect& r) {
    return std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " " + std::to_string(int(r.w)) + "x" +
           std::to_string(int(r.h));
}

} // namespace

TEST(EdgeMarkers, ABotComingFromOffScreenIsMarkedAtThatEdgeAndNoOtherIs) {
    struct Size {
        const char* what;
        int w, h;
        Insets insets;
    };
    const Size sizes[] = {{"phone sideways", 844, 390, {}},
                          {"phone upright", 390, 844, {}},
                          {"notched phone sideways", 844, 390, {0, 47, 21, 47}}};
    struct Case {
        const char* what;
        Vec2 offset;   // from the player's knight, world units
        float heading; // degrees, counter-clockwise from +x
        bool marked;
        int edge; // 0 right, 1 left, 2 top, 3 bottom (when marked); -1 under the scoreboard
    };
    const Case cases[] = {
        {"off the screen to the right, heading for the player", {28, 0}, 180, true, 0},
        {"off the screen to the right, at an angle for the player", {28, 3}, 190, true, 0},
        {"off the screen to the left, heading for the player", {-28, -2}, -4, true, 1},
        {"off the screen above, heading for the player", {0, 28}, 270, true, 2},
        {"under the scoreboard, heading for the player", {0, 0}, 0, true, -1},
        {"behind the player, going away", {-28, 0}, 180, false, 0},
        {"off the screen, passing by", {28, 0}, 90, false, 0},
        {"in view, heading for the player", {4, 0}, 180, false, 0},
        {"out of range, heading for the player", {60, 0}, 180, false, 0},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.what);
        Hud hud(size.w, size.h, size.insets);
        hud.gm->startGame();
        // Every bot but one off the field: only the one placed below can be marked.
        Knight* bot = nullptr;
        for (GameObject* o : hud.gm->knights) {
            if (!bot) {
                bot = o->getComponent<Knight>();
                o->getComponent<Brain>()->setEnabled(false);
                continue;
            }
            o->setActive(false);
        }
        ASSERT_TRUE(bot);
        Knight* player = hud.game->refs.player;
        EdgeMarkers* markers = hud.game->refs.edgeMarkers;
        const Vec2 screen = hud.game->render->screenSize();
        const Rect safe = hud.game->refs.canvas->safeRect(screen);
        hud.step(150); // the camera settles on the open part of the view
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Vec2 me = player->position2D();
            Vec2 at = me + c.offset;
            float heading = c.heading;
            if (c.edge < 0) {
                // Under the middle of the scoreboard, heading straight for the player.
                at = hud.game->render->screenToWorld(
                    hud.gm->leaderBoard->getComponent<RectLayout>()->screenRect.centre());
                heading = std::atan2(me.y - at.y, me.x - at.x) * 57.29578f;
            }
            bot->gameObject()->setPosition({at.x, at.y, 0});
            bot->body->setRotation(Quat::fromDegrees(heading + 180)); // the body faces its local -x
            hud.step(2);                                              // marked, then laid out and drawn
            RectLayout* shown = nullptr;
            for (RectLayout* m : markers->markers)
                if (m->gameObject()->activeInHierarchy()) {
                    EXPECT_FALSE(shown) << "one marker for one bot";
                    shown = m;
                }
            EXPECT_EQ(shown != nullptr, c.marked);
            if (!shown) continue;
            EXPECT_EQ(markers->marked(0), bot);
            const Rect r = shown->screenRect;
            EXPECT_GE(r.x, safe.x) << show(r);
            EXPECT_GE(r.y, safe.y) << show(r);
            EXPECT_LE(r.x + r.w, safe.x + safe.w) << show(r);
            EXPECT_LE(r.y + r.h, safe.y + safe.h) << show(r);
            for (RectLayout* p : markers->panels) {
                if (p && p->gameObject()->activeInHierarchy()) {
                    EXPECT_FALSE(overlap(r, p->screenRect))
                        << show(r) << " under " << p->gameObject()->name() << " " << show(p->screenRect);
                }
            }
            const Vec2 mid = r.centre();
            const float band = 0.12f * std::min(screen.x, screen.y);
            // A panel in the way holds the marker just inside it, on the line to the bot.
            bool held = false;
            for (RectLayout* p : markers->panels)
                held = held || (p && p->gameObject()->activeInHierarchy() &&
                                overlap({r.x - 10, r.y - 10, r.w + 20, r.h + 20}, p->screenRect));
            EXPECT_TRUE(held || c.edge >= 0) << show(r) << ": held against the scoreboard";
            if (held) continue;
            switch (c.edge) {
            case 0:
                EXPECT_GT(mid.x, safe.x + safe.w - band) << show(r);
                break;
            case 1:
                EXPECT_LT(mid.x, safe.x + band) << show(r);
                break;
            case 2:
                EXPECT_LT(mid.y, safe.y + band) << show(r);
                break;
            default:
                EXPECT_GT(mid.y, safe.y + safe.h - band) << show(r);
                break;
            }
            // The arrow's tip, its local -x, points from the knight to the bot.
            const Vec2 tip = shown->gameObject()->getComponent<UIImage>()->iconAxis * -1.0f;
            const Vec2 toBot = hud.game->render->worldToScreen(bot->position2D()) -
                               hud.game->render->worldToScreen(player->position2D());
            EXPECT_GT(tip.x * toBot.x + tip.y * toBot.y, 0.95f * toBot.length());
            EXPECT_EQ(shown->gameObject()->child(0)->getComponent<UIImage>()->color.r, bot->knightColor.r);
        }
    }
}

TEST(OpenView, TheKnightSitsInTheOpenPartAndTheMatchPlaysAsWithoutIt) {
    // The same seeded match twice at a phone's size with the HUD laid out: once with the
    // view moved clear of the panels, once held in the middle. Every knight must end
    // where it did, with the same score.
    struct Run {
        std::vector<float> state;
        Vec2 place, open; // the knight's place on the screen, and the open part's middle
        bool inMatch = false;
    };
    auto play = [](bool moved) {
        Hud hud(844, 390, {}, 9);
        addAutopilot(*hud.game, 3);
        if (!moved) hud.game->refs.openView->setEnabled(false);
        Run run;
        hud.step(60 * 40);
        for (GameObject* o : hud.gm->knights) {
            const Knight* k = o->getComponent<Knight>();
            run.state.insert(run.state.end(), {k->position2D().x, k->position2D().y, float(k->score)});
        }
        const Knight* p = hud.game->refs.player;
        run.state.insert(run.state.end(), {p->position2D().x, p->position2D().y, float(p->score)});
        run.place = hud.game->refs.camera->placeOnScreen;
        run.inMatch = hud.gm->inGameScene->activeSelf();
        std::vector<Rect> rects;
        for (RectLayout* r : hud.game->refs.openView->panels)
            if (r && r->gameObject()->activeInHierarchy()) rects.push_back(r->screenRect);
        const Vec2 screen = hud.game->render->screenSize();
        const Vec2 open =
            OpenView::openCentre({0, 0, screen.x, screen.y}, rects.data(), int(rects.size()), 0.9f);
        run.open = {open.x / screen.x, open.y / screen.y};
        return run;
    };
    const Run moved = play(true), still = play(false);
    ASSERT_TRUE(moved.inMatch);
    EXPECT_GT(std::fabs(moved.open.x - 0.5f) + std::fabs(moved.open.y - 0.5f), 0.01f) << "a view to move";
    EXPECT_NEAR(moved.place.x, moved.open.x, 0.002f);
    EXPECT_NEAR(moved.place.y, moved.open.y, 0.002f);
    EXPECT_EQ(still.place.x, 0.5f);
    EXPECT_EQ(still.place.y, 0.5f);
    EXPECT_EQ(moved.state, still.state);
}

TEST(OpenView, TheLargestOpenRectangleIsFoundAndTiesGoToTheMiddle) {
    const Rect screen{0, 0, 800, 400};
    struct Case {
        const char* what;
        std::vector<Rect> panels;
        Vec2 centre;
    };
    const std::vector<Case> cases = {
        {"no panel: the middle", {}, {400, 200}},
        {"a band across the top", {{0, 0, 800, 100}}, {400, 250}},
        {"a column on the right", {{600, 0, 200, 400}}, {300, 200}},
        {"two corners at the top: the band under them beats the gap between",
         {{0, 0, 300, 100}, {500, 0, 300, 100}},
         {400, 250}},
        {"four corners: the column between them, nearest the middle",
         {{0, 0, 200, 150}, {600, 0, 200, 150}, {0, 250, 200, 150}, {600, 250, 200, 150}},
         {400, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec2 got = OpenView::openCentre(screen, c.panels.data(), int(c.panels.size()), 0.9f);
        EXPECT_NEAR(got.x, c.centre.x, 0.5f);
        EXPECT_NEAR(got.y, c.centre.y, 0.5f);
    }
}
