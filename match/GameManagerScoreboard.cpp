#include <algorithm>
#include <string>
#include <string_view>

#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/render/Render.h"
#include "platform/ui/UI.h"

namespace vl {

namespace {
constexpr int kRows = 5;
constexpr size_t kMaxShownNameLength = 12;
constexpr Color kPlayerRowColor{0.95686275f, 0.96862745f, 0.015686275f, 1};

// Byte length of the first `count` characters of a UTF-8 text, so a cut never splits one.
size_t prefixBytes(std::string_view text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            if (characters == count) return i;
            ++characters;
        }
    }
    return text.size();
}
} // namespace

void GameManager::printScores() {
    refreshBotKnights();
    Knight* const me = player;
    const std::string& playerName = me->gameObject()->name();

    scores.clear();
    names.clear();
    for (size_t k = 0; k < knights.size(); ++k) {
        scores.push_back(botKnights_[k] ? botKnights_[k]->score : 0);
        names.push_back(&knights[k]->name());
    }
    scores.push_back(me->score);
    names.push_back(&playerName);

    // Selection sort with exchange: among equal scores the earlier entry stays in front.
    const size_t count = scores.size();
    for (size_t i = 0; i < count; ++i) {
        size_t best = i;
        for (size_t j = i; j < count; ++j) {
            if (scores[j] > scores[best]) best = j;
        }
        std::swap(scores[i], scores[best]);
        std::swap(names[i], names[best]);

        if (*names[i] == playerName) {
            if (playerScore != 0) playerRank = static_cast<int>(i) + 1;
            if (Skeleton::Slot* crown = me->crownSlot) {
                if (playerRank == 1 && crown->color.a == 0)
                    crown->color.a = 1;
                else if (playerRank != 1 && crown->color.a == 1)
                    crown->color.a = 0;
            }
        }
    }

    leaderboardPlayerArea->setActive(playerRank > 5);

    // Until the first score of a match the player shows a rank near the bottom.
    if (playerScore == 0 && !firstRankFlag) {
        firstRankFlag = true;
        playerRank = random().range(36, 42);
    }

    // The crown goes to the bots bearing the leader's name. It belongs to the first row's
    // step, but is done whether or not the scene has a slot to draw that row in.
    const std::string& leader = *names.front();
    for (Knight* bot : botKnights_) {
        if (bot && bot->crownSlot)
            bot->crownSlot->color.a = bot->gameObject()->name() == leader ? 1.0f : 0.0f;
    }

    // A scene with fewer row slots, or a match with fewer fighters, draws the rows it can.
    const size_t rows = std::min(
        {static_cast<size_t>(kRows), leaderboardNames.size(), leaderboardScores.size(), names.size()});
    for (size_t r = 0; r < rows; ++r) {
        const std::string& name = *names[r];
        UIText* nameLabel = leaderboardNames[r];
        nameLabel->color = name == playerName ? kPlayerRowColor : Color::white();

        textScratch_.clear();
        appendNumber(static_cast<long long>(r) + 1);
        textScratch_.append(". ");
        const size_t cut = prefixBytes(name, kMaxShownNameLength);
        textScratch_.append(name, 0, cut);
        if (cut < name.size()) textScratch_.push_back('.');
        nameLabel->text = textScratch_;

        setNumberText(leaderboardScores[r], scores[r]);
    }

    setNumberText(playerScoreText, playerScore);
    setNumberText(playerSurviveTimeText, static_cast<long long>(playerDieTime), " s");
    setNumberText(playerKillText, playerKillCount);

    textScratch_.clear();
    appendNumber(playerRank);
    textScratch_.append(". ");
    textScratch_.append(playerName);
    leaderBoardPlayerNameText->text = textScratch_;

    setNumberText(leaderBoardPlayerScoreText, playerScore);
}

} // namespace vl
