// How the player died, through the real scene: spears meet in a real physics step, the
// feed reports the player's kill and death, the camera stays on the killer, and the
// records screen shows the card with the killer, the rank, the spear and the records.
#include <gtest/gtest.h>

#include "app/Game.h"
#include "base/CameraFollow.h"
#include "fighters/CollisionManager.h"
#include "fighters/Knight.h"
#include "hud/DeathCard.h"
#include "hud/KillFeed.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Physics.h"
#include "platform/ui/UI.h"

using namespace vl;

namespace {

// Moves `killer` so that the tip of its spear lies on `victim`'s body; the next physics
// step reports the contact.
void spearInto(Knight* killer, Knight* victim, float headingDegrees) {
    killer->body->setRotation(Quat::fromDegrees(headingDegrees + 180));
    const float tipOffset = killer->spear->getComponent<BoxCollider2D>()->offset().x;
    const Vec2 tip = killer->spear->transformPoint({tipOffset, 0}) - killer->position2D();
    const Vec2 at = victim->position2D() - tip;
    killer->gameObject()->setPosition({at.x, at.y, 0});
}

// Keeps every other bot far from the scripted fight.
void clearAround(GameManager* gm, Vec2 centre, std::initializer_list<const Knight*> keep) {
    for (size_t i = 0; i < gm->knights.size(); ++i) {
        Knight* k = gm->knights[i]->getComponent<Knight>();
        bool kept = false;
        for (const Knight* c : keep)
            kept = kept || c == k;
        if (!kept)
            gm->knights[i]->setPosition({centre.x - 30 + static_cast<float>(i % 8) * 8,
                                         centre.y - 30 + static_cast<float>(i / 8) * 4, 0});
    }
}

} // namespace

TEST(DeathCard, AScriptedDeathTellsTheKillerTheRankAndTheSpear) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.seed = 7;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    GameManager* gm = game->refs.gameManager;
    Knight* player = game->refs.player;
    gm->startGame();
    for (int i = 0; i < 30; ++i)
        game->step(1.0f / 60);
    ASSERT_FALSE(player->isDead);

    // The player spears a bot with a long spear.
    Knight* victim = gm->knights[3]->getComponent<Knight>();
    victim->gainScore(6, true);
    player->gameObject()->setPosition({0, 0, 0});
    victim->gameObject()->setPosition({3, 3, 0});
    clearAround(gm, {0, 0}, {victim});
    spearInto(player, victim, 45);
    game->step(1.0f / 60);
    ASSERT_TRUE(victim->isDead);
    ASSERT_EQ(gm->playerKillCount, 1);
    const std::string victimName = victim->gameObject()->name();
    for (int i = 0; i < 10; ++i)
        game->step(1.0f / 60);
    const int rankAfterTheKill = gm->playerRank;
    const float spearAfterTheKill = player->spearSize;
    const int scoreAfterTheKill = gm->playerScore;

    // A bot with a longer spear spears the player.
    Knight* killer = gm->knights[5]->getComponent<Knight>();
    killer->gainScore(9, true);
    const std::string killerName = killer->gameObject()->name();
    const Color killerColor = killer->knightColor;
    clearAround(gm, player->position2D(), {killer, victim});
    spearInto(killer, player, 200);
    const float killerSpear = killer->spearSize; // the kill then grows it
    game->step(1.0f / 60);
    ASSERT_TRUE(player->isDead);

    const DeathCard::Report& r = game->refs.deathCard->report();
    EXPECT_EQ(r.killer, killerName);
    EXPECT_EQ(r.killerColor, killerColor);
    EXPECT_GT(r.killerSpear, killerSpear) << "its spear as it stood after the kill";
    EXPECT_FLOAT_EQ(r.killerSpear, killer->spearSize);
    EXPECT_EQ(r.bestRank, rankAfterTheKill);
    EXPECT_FLOAT_EQ(r.largestSpear, spearAfterTheKill);
    EXPECT_EQ(r.kills, 1);
    EXPECT_EQ(r.score, scoreAfterTheKill);

    // The feed, newest first.
    EXPECT_EQ(game->refs.killFeed->line(0), killerName + " speared you");
    EXPECT_EQ(game->refs.killFeed->line(1), "You speared " + victimName);

    // The camera stays on the killer while the death plays out, then the records come.
    game->step(1.0f / 60);
    EXPECT_EQ(game->refs.cameraFollow->target, killer->gameObject());
    for (int i = 0; i < 120 && !gm->deadScene->activeSelf(); ++i)
        game->step(1.0f / 60);
    ASSERT_TRUE(gm->deadScene->activeSelf()) << "the game over came after the death effect";
    EXPECT_EQ(gm->lastKillText->text, "1") << "the game over wrote its records as ever";

    GameObject* card = game->refs.deathCard->card;
    ASSERT_TRUE(card->activeInHierarchy());
    auto textOf = [&](const char* name, int index) {
        int seen = 0;
        for (size_t i = 0; i < card->childCount(); ++i) {
            GameObject* c = card->child(i);
            if (c->name() == name && seen++ == index) return c->getComponent<UIText>()->text;
        }
        return std::string("(none)");
    };
    EXPECT_EQ(textOf("Killer", 0), killerName);
    EXPECT_EQ(textOf("KillerSpear", 0), DeathCard::spearInWords(killer->spearSize, gm->initialSpearSize));
    EXPECT_EQ(textOf("KillerSpear", 0).find_first_of("0123456789"), std::string::npos)
        << "words, not figures";
    EXPECT_EQ(textOf("Value", 0), "#" + std::to_string(rankAfterTheKill));
    EXPECT_EQ(textOf("Value", 2), "1");
    EXPECT_EQ(textOf("Value", 3), std::to_string(scoreAfterTheKill));
}

// The killer's name reads on the card in every colour of the list, each still its own
// hue; the spear is told in words that grow with it.
TEST(DeathCard, TheKillersNameReadsInEveryColourAndTheSpearInWords) {
    GameOptions opt;
    opt.assetsDir = VL_ASSETS_DIR;
    opt.seed = 7;
    std::string error;
    auto game = Game::create(opt, error);
    ASSERT_TRUE(game) << error;
    GameManager* gm = game->refs.gameManager;
    Knight* player = game->refs.player;
    gm->startGame();
    game->step(1.0f / 60);
    DeathCard* card = game->refs.deathCard;
    Knight* killer = gm->knights[5]->getComponent<Knight>();
    ASSERT_GE(gm->colorList.size(), 7u);
    for (const Color& c : gm->colorList) {
        SCOPED_TRACE(::testing::Message() << c.r << " " << c.g << " " << c.b);
        killer->knightColor = c;
        CollisionManager::OnSpeared.raise(*player, *killer);
        const Color shown = card->killerName->color;
        EXPECT_TRUE(card->killerName->outline);
        EXPECT_GE(DeathCard::contrast(shown, card->background), 4.5f);
        // Lightened towards white only: the channels keep their order, so the hue stays.
        EXPECT_EQ(c.r >= c.g, shown.r >= shown.g);
        EXPECT_EQ(c.g >= c.b, shown.g >= shown.b);
        EXPECT_EQ(c.r >= c.b, shown.r >= shown.b);
        EXPECT_GE(shown.r + 1e-4f, c.r);
    }
    // Dark blue, the hardest of the list, reads only once lightened.
    EXPECT_LT(DeathCard::contrast({0, 0.447f, 0.698f, 1}, card->background), 4.5f);

    std::vector<std::string> words;
    for (float spear : {1.0f, 1.3f, 2.0f, 4.0f, 7.0f, 10.0f}) {
        killer->spearSize = spear;
        CollisionManager::OnSpeared.raise(*player, *killer);
        words.push_back(card->killerSpear->text);
    }
    EXPECT_EQ(words,
              (std::vector<std::string>{"with a short spear", "with a short spear", "with a long spear",
                                        "with a huge spear", "with a giant spear", "with a giant spear"}));
}
