#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/MatchRecord.h"
#include "hud/DeathCard.h"

namespace vl {

class Analytics;
class GameService;
class KeyValueStore;
class SocialNetwork;
class InstallAttribution;
class PushClient;
class UrlOpener;
class ShareSheet;
class HttpClient;

// The last match watched again (the WATCH button): its record played back in a scene of
// its own, caught up unseen to the last match's start and then shown at 1x, 2x or 4x.
// While it lives the game's services are stand-ins, so watching writes no stored value,
// sends no event and submits nothing; the real ones wait here.
class MatchWatch {
public:
    static constexpr int SPEEDS[] = {1, 2, 4};
    // Of a frame's time while catching up: the steps run unseen in it.
    static constexpr double CATCH_UP_SECONDS = 0.014;

    enum class Phase { CatchingUp, Showing, Over };

    // False with a reason when `bytes` is no record this game can play.
    [[nodiscard]] bool open(const std::string& bytes, std::uint64_t assetsHash, int botCount,
                            std::string& why);

    // The recorded step time of the next step; false once the record is played out.
    bool nextStep(float& dt);
    // Of the steps before the last match's start, the share played (0..1, an estimate).
    [[nodiscard]] float caughtUp() const;

    MatchRecord record;
    Phase phase = Phase::CatchingUp;
    int speed = 1;
    bool paused = false;
    float owed = 0; // seconds of the shown match not yet stepped
    std::uint32_t stepped = 0;
    std::uint32_t shownFrom = 0; // the step after which the last match is shown

    // The game's own services, held aside while the stand-ins answer.
    std::unique_ptr<KeyValueStore> prefs;
    std::unique_ptr<Analytics> analytics;
    std::unique_ptr<GameService> gameService;
    SocialNetwork* social = nullptr;
    InstallAttribution* attribution = nullptr;
    PushClient* push = nullptr;
    UrlOpener* urlOpener = nullptr;
    ShareSheet* shareSheet = nullptr;
    HttpClient* http = nullptr;
    std::string cacheDirectory;
    // The death card of the scene watched from, told again in the one after the watch.
    bool hadDeathCard = false;
    DeathCard::Report deathReport;

private:
    std::size_t run_ = 0;
    std::uint32_t usedInRun_ = 0;
};

} // namespace vl
