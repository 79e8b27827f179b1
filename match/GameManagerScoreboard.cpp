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
constexpr int ROWS = 5;
constexpr Color PLAYER_ROW_COLOR{0.95686275f, 0.96862745f, 0.015686275f, 1};
} // namespace

size_t GameManager::prefixBytes(std::string_view text, size_t count) {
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

size_t GameManager::lastSortedPositionOf(const std::string& name, int below, int lowest) {
    // An entry moves only when it stands at the front, so the exchanges play out run by
    // run of equal scores, with no scan for the next maximum.
    const size_t count = scores.size();
    rankOrder_.resize(count);
    rankPosition_.resize(count);
    rankEntry_.resize(count);
    for (size_t k = 0; k < count; ++k)
        rankOrder_[k] = rankPosition_[k] = rankEntry_[k] = static_cast<std::uint32_t>(k);
    std::sort(rankOrder_.begin(), rankOrder_.end(), [this](std::uint32_t a, std::uint32_t b) {
        return scores[a] != scores[b] ? scores[a] > scores[b] : a < b;
    });
    size_t last = 0;
    std::uint32_t front = 0;
    for (size_t run = 0; run < count;) {
        size_t end = run + 1;
        while (end < count && scores[rankOrder_[end]] == scores[rankOrder_[run]])
            ++end;
        std::sort(rankOrder_.begin() + static_cast<std::ptrdiff_t>(run),
                  rankOrder_.begin() + static_cast<std::ptrdiff_t>(end),
                  [this](std::uint32_t a, std::uint32_t b) { return rankPosition_[a] < rankPosition_[b]; });
        for (size_t k = run; k < end; ++k, ++front) {
            const std::uint32_t taken = rankOrder_[k];
            const std::uint32_t from = rankPosition_[taken];
            if (from != front) {
                const std::uint32_t displaced = rankEntry_[front];
                rankEntry_[from] = displaced;
                rankPosition_[displaced] = from;
                rankEntry_[front] = taken;
                rankPosition_[taken] = front;
            }
            if (scores[taken] < below && *names[taken] == name) last = front;
        }
        // The run of the lowest such score is the last that can hold one.
        if (scores[rankOrder_[run]] <= lowest) break;
        run = end;
    }
    return last;
}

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
    const size_t count = scores.size();

    // The rank is the one a selection sort with exchange gives, without sorting: only a
    // namesake scoring below the player needs the exchanges played out.
    const int own = me->score;
    size_t ownPosition = 0;
    bool namesakeBelow = false;
    int lowestNamesake = own;
    for (size_t k = 0; k + 1 < count; ++k) {
        if (scores[k] >= own) {
            ++ownPosition;
        } else if (*names[k] == playerName) {
            namesakeBelow = true;
            lowestNamesake = std::min(lowestNamesake, scores[k]);
        }
    }
    const size_t lastOfName =
        namesakeBelow ? lastSortedPositionOf(playerName, own, lowestNamesake) : ownPosition;

    // The rows: the sort's first five exchanges, as it makes them.
    const size_t shown = std::min(static_cast<size_t>(ROWS), count);
    for (size_t i = 0; i < shown; ++i) {
        size_t best = i;
        for (size_t j = i; j < count; ++j) {
            if (scores[j] > scores[best]) best = j;
        }
        std::swap(scores[i], scores[best]);
        std::swap(names[i], names[best]);
    }

    // The sort set the rank and the crown at every entry bearing the player's name; the
    // last one settles both (the crown follows the rank it saw last).
    if (playerScore != 0) playerRank = static_cast<int>(lastOfName) + 1;
    if (Skeleton::Slot* crown = me->crownSlot) {
        if (playerRank == 1 && crown->color.a == 0)
            crown->color.a = 1;
        else if (playerRank != 1 && crown->color.a == 1)
            crown->color.a = 0;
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
        {static_cast<size_t>(ROWS), leaderboardNames.size(), leaderboardScores.size(), names.size()});
    for (size_t r = 0; r < rows; ++r) {
        const std::string& name = *names[r];
        UIText* nameLabel = leaderboardNames[r];
        nameLabel->color = name == playerName ? PLAYER_ROW_COLOR : Color::white();

        textScratch_.clear();
        appendNumber(static_cast<long long>(r) + 1);
        textScratch_.append(". ");
        const size_t cut = prefixBytes(name, SCOREBOARD_NAME_LENGTH);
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
