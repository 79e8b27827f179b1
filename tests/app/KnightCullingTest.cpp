// Knights are culled a whole knight at a time by the cull group on their root: the
// renderer must then draw exactly what it draws culling each part on its own, wherever
// the camera looks, with every spear at its longest and the labels as the match sets
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Game.h"
#include "app/NickNames.h"
#include "app/SceneBuilder.h"
#include "base/MatchSetup.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Render.h"
#include "platform/render/RenderWorld.h"

using namespace vl;

namespace {

struct Drawn {
    int count = 0;
    std::vector<bool> sprites; // each sprite of the scene, in order: drawn or not
    bool operator==(const Drawn&) const = default;
};

Drawn render(Game& game, const std::vector<Sprite*>& sprites) {
    game.render->render();
    Drawn d;
    d.count = game.render->stats().drawn;
    for (const Sprite* s : sprites)
        d.sprites.push_back(s->isVisible());
    return d;
}

TEST(KnightCulling, AKnightsGroupHidesNothingItDraws) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.seed = 5;
    opt.botCount = 400; // an arena many views wide
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    game->refs.gameManager->startGame();
    for (int i = 0; i < 120; ++i)
        game->step(1.0f / 60);

    std::vector<CullGroup*> groups;
    std::vector<Sprite*> sprites;
    for (const auto& o : game->scene->objects()) {
        if (auto* g = o->getComponent<CullGroup>(); g && o->activeInHierarchy()) groups.push_back(g);
        if (auto* s = o->getComponent<Sprite>()) sprites.push_back(s);
        // The longest spear, and its glow lit.
        if (auto* k = o->getComponent<Knight>(); k && k->spear && o->activeInHierarchy()) {
            const float longest = MatchSetup::current->maxSpearSize;
            k->spearSize = longest;
            k->spear->setLocalScale({longest, 1, 1});
            if (k->spearGlow) k->spearGlow->setActive(true);
        }
    }
    ASSERT_GT(groups.size(), 400u) << "every knight in play has its group";

    Camera* camera = game->refs.camera;
    const Vec3 home = camera->gameObject()->position();
    int culledWholesale = 0;
    // With the view drawn off the camera's place too (the HUD's open part): what is drawn
    // and what counts as seen round the place must both come out the same.
    const Vec2 places[] = {{0.5f, 0.5f}, {0.05f, 0.95f}};
    for (int step = 0; step < 6; ++step) {
        game->step(1.0f / 60);
        camera->placeOnScreen = places[step % 2];
        for (float dx = -150; dx <= 150; dx += 25) {
            for (float dy = -150; dy <= 150; dy += 50) {
                camera->gameObject()->setPosition({home.x + dx, home.y + dy, home.z});
                const Drawn grouped = render(*game, sprites);
                culledWholesale += game->render->stats().culled;
                for (CullGroup* g : groups)
                    g->setEnabled(false);
                const Drawn alone = render(*game, sprites);
                for (CullGroup* g : groups)
                    g->setEnabled(true);
                ASSERT_EQ(grouped, alone) << "camera at " << dx << ", " << dy << " after step " << step
                                          << ": drawn " << grouped.count << " against " << alone.count;
            }
        }
    }
    camera->placeOnScreen = places[0];
    EXPECT_GT(culledWholesale, 0);
}

// A knight at its widest (the largest spear with its glow, the hand's glow and the
// death ring lit, the longest name at its tallest, above or below, the body at any
// turn) draws nothing in a view that its group's reach keeps clear of, on any side.
TEST(KnightCulling, AKnightsReachHoldsEverythingItDrawsAtItsWidest) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.seed = 3;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    game->refs.gameManager->startGame();
    for (int i = 0; i < 30; ++i)
        game->step(1.0f / 60);

    const SceneConfig& cfg = game->config;
    Camera* camera = game->refs.camera;
    const Vec2 screen = game->render->screenSize();
    Vec2 min, max;
    camera->worldBounds(screen.x / screen.y, min, max);
    const Vec2 halfView = (max - min) * 0.5f;
    // Far from the arena, where nothing else is drawn.
    const Vec2 away{900, 900};

    std::vector<Knight*> knights{game->refs.player};
    for (const auto& o : game->scene->objects())
        if (auto* k = o->getComponent<Knight>(); k && k != game->refs.player && o->activeInHierarchy()) {
            knights.push_back(k);
            break;
        }
    ASSERT_EQ(knights.size(), 2u) << "the player's knight and a bot's";
    for (Knight* k : knights) {
        GameObject* root = k->gameObject();
        CullGroup* group = root->getComponent<CullGroup>();
        ASSERT_TRUE(group);
        const float reach = group->radius;
        group->setEnabled(false); // each part culled by its own box
        root->setPosition({away.x, away.y, 0});
        k->boostTrail->emitting = false;
        k->spearSize = std::max(cfg.maxSpearSize, cfg.initialSpearSize);
        k->spear->setLocalScale({k->spearSize, 1, 1});
        k->spearGlow->setActive(true);
        k->handGlow->setActive(true);
        k->dieEffect->setActive(true);
        TextLabel* label = k->playerName;
        label->setEnabled(true);
        label->text.assign(std::max<size_t>(MAX_NICK_NAME_BYTES, cfg.screens.nameLimit), 'W');
        label->height = 3 * cfg.knight.nameHeight;

        camera->gameObject()->setPosition({away.x, away.y, camera->gameObject()->position().z});
        game->render->render();
        EXPECT_GT(game->render->stats().drawn, 5) << "the knight in view";

        const Vec2 sides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const float off : {1.0f, -1.0f}) {
            label->gameObject()->setLocalPosition(
                {0, off * (std::fabs(cfg.knight.nameOffset) + cfg.knight.nameHeight), 0});
            for (int degrees = 0; degrees < 360; degrees += 15) {
                k->body->setLocalRotation(Quat::fromDegrees(static_cast<float>(degrees)));
                for (const Vec2 side : sides) {
                    // The view's near edge a hair beyond the reach.
                    const Vec2 at = away + Vec2{side.x * (reach + 1e-2f + halfView.x),
                                                side.y * (reach + 1e-2f + halfView.y)};
                    camera->gameObject()->setPosition({at.x, at.y, camera->gameObject()->position().z});
                    game->render->render();
                    EXPECT_EQ(game->render->stats().drawn, 0)
                        << (k == game->refs.player ? "the player's" : "a bot's") << " knight turned "
                        << degrees << ", its name " << (off > 0 ? "above" : "below") << ", seen from ("
                        << side.x << ", " << side.y << "): reach " << reach;
                }
            }
        }
    }
}

} // namespace
