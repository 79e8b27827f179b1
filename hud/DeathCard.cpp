/*
 * Follows the player through a match and turns a death into text. While the player lives, updates
 * keep the best rank and the largest spear; the spearing event joins them with the killer and the
 * match's counts in one report, which is then copied into the labels. The camera moves to the
 * killer at that moment and returns to the player when the killer falls, or when a match ends or
 * starts.
 */
#include "hud/DeathCard.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/CameraFollow.h"
#include "fighters/CollisionManager.h"
#include "fighters/Knight.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/UI.h"

namespace vl {

namespace {
constexpr size_t NAME_ROOM = 64; // bytes: the longest name a player or a bot carries, and then some
constexpr float READABLE_CONTRAST = 4.5f;

// Each channel is clamped, made linear from sRGB and weighted, so black gives 0 and white 1.
float luminance(Color c) {
    auto lin = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
} // namespace

// The lighter colour goes on top, so the argument order does not matter; the 0.05 keeps black from
// dividing by zero. Black against white gives 1.05 / 0.05 = 21.
float DeathCard::contrast(Color a, Color b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color DeathCard::readableOn(Color c, Color background) {
    Color out = c.withAlpha(1);
    // Each step closes 15% of the gap to white: a channel at 0 goes to 0.15, then 0.2775. Twenty
    // steps leave about 4% of the gap; the cap ends the loop on a background too light for even
    // white to reach the contrast.
    for (int step = 0; step < 20 && contrast(out, background) < READABLE_CONTRAST; ++step) {
        out.r += (1 - out.r) * 0.15f;
        out.g += (1 - out.g) * 0.15f;
        out.b += (1 - out.b) * 0.15f;
    }
    return out;
}

std::string_view DeathCard::spearInWords(float spearSize, float initialSpearSize) {
    // Growth counts, not size: from 1 to 3 is exactly 2 grown, which already reads as huge.
    const float grown = spearSize - initialSpearSize;
    if (grown < 0.5f) return "with a short spear";
    if (grown < 2) return "with a long spear";
    if (grown < 5) return "with a huge spear";
    return "with a giant spear";
}

void DeathCard::awake() {
    scratch_.reserve(NAME_ROOM);
    report_.killer.reserve(NAME_ROOM);
    if (killerSpear) {
        // The words of a death allocate nothing: room for them, and all of them drawn ahead.
        killerSpear->text.reserve(NAME_ROOM);
        killerSpear->alternatives.clear();
        // One sample from each band, with 1 as the starting size, yields all four phrases.
        for (float grown : {0.0f, 1.0f, 3.0f, 6.0f})
            killerSpear->alternatives.emplace_back(spearInWords(1 + grown, 1));
    }
    startToken_ = GameManager::OnGameStart.subscribe([this] { matchStarted(); });
    endToken_ = GameManager::OnGameEnd.subscribe([this] { matchEnded(); });
    spearToken_ = CollisionManager::OnSpeared.subscribe([this](Knight& v, Knight& k) { speared(v, k); });
    if (card) card->setActive(false);
}

void DeathCard::onDestroy() {
    // The subscribed lambdas hold this object's address, so they must not outlast it.
    GameManager::OnGameStart.unsubscribe(startToken_);
    GameManager::OnGameEnd.unsubscribe(endToken_);
    CollisionManager::OnSpeared.unsubscribe(spearToken_);
}

void DeathCard::matchStarted() {
    bestRank_ = 0;
    largest_ = 0;
    killer_ = nullptr;
    if (camera && player) camera->target = player->gameObject();
}

void DeathCard::update() {
    // Once the player is dead or inactive, the noted rank and spear stay frozen.
    if (!match || !player || !player->gameObject()->activeInHierarchy() || player->isDead) {
        // The killer dying in its turn ends the watch: the camera stays where the player fell.
        if (killer_ && camera && camera->target == killer_) {
            const Knight* k = killer_->getComponent<Knight>();
            if (!k || k->isDead || !killer_->activeInHierarchy()) camera->target = player->gameObject();
        }
        return;
    }
    // The rank the scoreboard showed, from its first drawing in this match on.
    if (match->firstRankFlag && match->playerRank > 0)
        bestRank_ = bestRank_ == 0 ? match->playerRank : std::min(bestRank_, match->playerRank);
    largest_ = std::max(largest_, player->spearSize);
}

void DeathCard::speared(Knight& victim, Knight& killer) {
    if (&victim != player || !match) return;
    Report& r = report_;
    r.killer.assign(killer.gameObject()->name());
    r.killerColor = killer.knightColor;
    r.killerSpear = killer.spearSize;
    // Zero means no rank was noted in this match, so the current one stands in.
    r.bestRank = bestRank_ == 0 ? match->playerRank : bestRank_;
    // The player may have grown since the last update, so the size at death counts too.
    r.largestSpear = std::max(largest_, victim.spearSize);
    r.kills = match->playerKillCount;
    r.score = match->playerScore;
    r.seconds = static_cast<int>(match->playerDieTime);
    writeCard();
    // The camera stays on the killer, its name over it, while the death effect plays.
    killer_ = killer.gameObject();
    if (camera) camera->target = killer_;
}

void DeathCard::show(const Report& r) {
    report_ = r;
    writeCard();
}

void DeathCard::matchEnded() {
    if (camera && player) camera->target = player->gameObject();
    killer_ = nullptr;
}

// A negative tenths leaves out the decimal point; otherwise it must be 0 to 9 to make one digit.
void DeathCard::setText(UIText* label, std::string_view prefix, long long whole, int tenths,
                        std::string_view suffix) {
    if (!label) return;
    scratch_.clear();
    scratch_.append(prefix);
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, whole);
    (void)ec;
    scratch_.append(digits, end);
    if (tenths >= 0) {
        scratch_.push_back('.');
        scratch_.push_back(static_cast<char>('0' + tenths));
    }
    scratch_.append(suffix);
    // Only a new content is a new text: the renderer keeps what it drew.
    if (label->text != scratch_) label->text.assign(scratch_);
}

void DeathCard::writeCard() {
    const Report& r = report_;
    if (killerName) {
        if (killerName->text != r.killer) killerName->text.assign(r.killer);
        killerName->color = readableOn(r.killerColor, background);
    }
    if (killerSpear) {
        const std::string_view words = spearInWords(r.killerSpear, match ? match->initialSpearSize : 1);
        if (killerSpear->text != words) killerSpear->text.assign(words);
    }
    auto oneDecimal = [this](UIText* label, std::string_view prefix, float v) {
        // Rounded before it is split, so the carry reaches the whole part: 2.96 becomes 30 tenths
        // and reads 3.0. Negative sizes show as 0.0.
        const long long tenthsTotal = std::lround(std::max(0.0f, v) * 10.0f);
        setText(label, prefix, tenthsTotal / 10, static_cast<int>(tenthsTotal % 10), {});
    };
    setText(rank, "#", r.bestRank, -1, {});
    oneDecimal(largestSpear, {}, r.largestSpear);
    setText(kills, {}, r.kills, -1, {});
    setText(score, {}, r.score, -1, {});
    setText(time, {}, r.seconds, -1, " s");
    if (card) card->setActive(true);
}

void DeathCard::remapReferences(const ReferenceMap& m) {
    m(match);
    m(player);
    m(camera);
    m(card);
    m(killerName);
    m(killerSpear);
    m(rank);
    m(largestSpear);
    m(kills);
    m(score);
    m(time);
    m(killer_);
}

} // namespace vl
