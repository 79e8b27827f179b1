// Knights are culled a whole knight at a time by the cull group on their root: the
// renderer must then draw exactly what it draws culling each part on its own, wherever
// the camera looks, with every spear at its longest and the labels as the match sets
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Game.h"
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
    for (int step = 0; step < 6; ++step) {
        game->step(1.0f / 60);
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
    EXPECT_GT(culledWholesale, 0);
}

} // namespace
