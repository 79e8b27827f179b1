// Name labels in the real scene: never over the spear, whatever the heading, and in a
// crowd the nearer knight's label shows while the farther one's gives way.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Game.h"
#include "fighters/Knight.h"
#include "hud/NameLabels.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Render.h"
#include "tests/support/GameLaunch.h"

using namespace vl;

namespace {

std::unique_ptr<Game> launchMatch() {
    auto g = test::launchGame(5);
    if (g) {
        g->refs.gameManager->startGame();
        g->step(1.0f / 60);
    }
    return g;
}

// A generous box around the drawn text: DejaVu Sans Bold is about 0.62 of its letter
// height wide a character.
bool inLabel(const TextLabel& l, Vec2 p) {
    const Vec2 c = l.gameObject()->position().xy();
    const float halfW = 0.62f * l.height * 0.5f * static_cast<float>(l.text.size());
    const float halfH = 0.5f * l.height;
    return std::fabs(p.x - c.x) < halfW && std::fabs(p.y - c.y) < halfH;
}

void aim(Knight* k, float headingDegrees) {
    // The body faces along its local -x.
    k->body->setRotation(Quat::fromDegrees(headingDegrees + 180));
}

} // namespace

TEST(NameLabels, TheLabelNeverCoversTheSpearWhateverTheHeading) {
    auto game = launchMatch();
    ASSERT_TRUE(game);
    Knight* k = game->refs.player;
    k->SetName("Wilhelmina Kt"); // a long name: the widest label a player types
    const float tipOffset = game->config.knight.spearTipOffset;
    struct Case {
        float heading; // degrees, counter-clockwise from +x
        bool below;    // where the label must sit
    };
    const Case table[] = {{0, false},   {30, true},   {60, true},   {90, true},   {120, true},  {150, true},
                          {180, false}, {210, false}, {240, false}, {270, false}, {300, false}, {330, false}};
    for (float spear : {1.0f, 4.0f, 10.0f}) {
        k->spearSize = spear;
        k->spear->setLocalScale({spear, 1, 1});
        for (const Case& c : table) {
            // From a level course, then turned: the label settles where this heading wants it.
            aim(k, 0);
            game->refs.nameLabels->lateUpdate();
            aim(k, c.heading);
            game->refs.nameLabels->lateUpdate();
            const TextLabel& label = *k->playerName;
            const float dy = label.gameObject()->position().y - k->position2D().y;
            EXPECT_EQ(dy < 0, c.below) << "heading " << c.heading << ", spear " << spear;
            // Along the lance from the grip to the tip's box, nothing is under the text.
            for (int i = 0; i <= 20; ++i) {
                const Vec2 p = k->spear->transformPoint({tipOffset * 1.2f * static_cast<float>(i) / 20, 0});
                EXPECT_FALSE(inLabel(label, p)) << "heading " << c.heading << ", spear " << spear
                                                << ": lance point " << i << " under the name";
            }
        }
    }
}

TEST(NameLabels, InACrowdTheFartherLabelGivesWay) {
    auto game = launchMatch();
    ASSERT_TRUE(game);
    GameManager* gm = game->refs.gameManager;
    Knight* player = game->refs.player;
    player->gameObject()->setPosition({0, 0, 0});
    // Two bots nearly on top of each other: the nearer one keeps its label.
    Knight* near = gm->knights[0]->getComponent<Knight>();
    Knight* far = gm->knights[1]->getComponent<Knight>();
    near->gameObject()->setPosition({4, 3, 0});
    far->gameObject()->setPosition({4.6f, 3.2f, 0});
    // Every other bot far off, so it cannot hide either.
    for (size_t i = 2; i < gm->knights.size(); ++i)
        gm->knights[i]->setPosition({-40.0f + static_cast<float>(i) * 2, -40, 0});
    for (Knight* k : {near, far, player})
        aim(k, 0);
    game->refs.nameLabels->lateUpdate();
    EXPECT_TRUE(near->playerName->enabled());
    EXPECT_FALSE(far->playerName->enabled()) << "the farther label gives way instead of stacking";
    EXPECT_TRUE(player->playerName->enabled());

    // Once apart, both show again; the player's own always shows, even in the thick of it.
    far->gameObject()->setPosition({12, -6, 0});
    near->gameObject()->setPosition({0.3f, 0.2f, 0});
    game->refs.nameLabels->lateUpdate();
    EXPECT_TRUE(far->playerName->enabled());
    EXPECT_TRUE(player->playerName->enabled());
    EXPECT_FALSE(near->playerName->enabled())
        << "a bot on the player's knight gives way to the player's name";
}
