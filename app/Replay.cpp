/*
 * Runs a recorded match through a fresh game and tells whether it came out the same. The record's
 * step runs drive the game while its recorder notes the first difference; the final results, match
 * count and hash are compared afterwards. The outcome can then be put into one line of text. Input
 * is shared by the process, so it is reset before and after the steps.
 */
#include "app/Replay.h"

#include <cstdio>

#include "app/Game.h"
#include "app/MatchRecorder.h"
#include "app/MatchStats.h"
#include "base/PrefKeys.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"

namespace vl {

namespace {
std::string recordsText(const MatchRecords& r) {
    return "kills " + std::to_string(r.kills) + ", score " + std::to_string(r.score) + ", survived " +
           std::to_string(r.seconds) + " s";
}
std::string hex(std::uint64_t v) {
    char b[24];
    // Zero padding keeps every hash 16 digits wide: 255 prints as 00000000000000ff.
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}
} // namespace

std::string ReplayOutcome::line() const {
    const std::string build = sameBuild ? "" : " (the record was made by another build)";
    if (reproduced)
        return "reproduced: " + std::to_string(steps) + " frames, " + std::to_string(matchesEnded) +
               " matches ended, last " + recordsText(replayed) + ", transform hash " + hex(replayedHash) +
               build;
    std::string s = "differs";
    // Zero means no step range is known, and the problem text then follows "differs" directly
    // after a colon.
    if (differentTo > 0) {
        s += " first between frames " + std::to_string(differentFrom) + " and " + std::to_string(differentTo);
        s += fighter >= 0 ? ", first at " + fighterName : ", no fighter told apart";
    }
    if (!problem.empty()) s += (differentTo > 0 ? "; " : ": ") + problem;
    s += "; recorded " + recordsText(recorded) + ", hash " + hex(recordedHash) + "; replayed " +
         recordsText(replayed) + ", hash " + hex(replayedHash) + build;
    return s;
}

bool replayRecord(std::string_view bytes, const std::string& assetsDir, ReplayOutcome& out,
                  std::string& error) {
    out = ReplayOutcome{};
    MatchRecord record;
    if (!readMatchRecord(bytes, record, error)) return false;
    GameOptions options;
    options.assetsDir = assetsDir;
    // The game gets a pointer to this local record, which is declared before the game and so
    // outlives it.
    options.replay = &record;
    auto game = Game::create(options, error);
    if (!game) return false;
    if (game->assetsHash != record.assetsHash) {
        error =
            "the record was made with another scene file or bot names than the ones in '" + assetsDir + "'";
        return false;
    }
    Input::get().reset();
    out.sameBuild = record.build == buildIdentity();
    out.steps = record.steps;
    out.recorded = record.records;
    out.recordedHash = record.transformHash;
    MatchRecorder& player = *game->recorder;
    // Once the run has parted, only the fighter that parted first is still wanted.
    auto settled = [&] {
        // The second test bounds the wait for a fighter: when none is told apart, the run still
        // stops FIGHTER_CHECK_STEPS after the difference was seen.
        return player.firstDifferentStep != 0 &&
               (player.differentFighter >= 0 ||
                player.steps() >= player.firstDifferentStep + MatchRecord::FIGHTER_CHECK_STEPS);
    };
    for (const MatchRecord::StepRun& run : record.stepRuns) {
        // Once settled, the remaining runs are passed over without a step.
        for (std::uint32_t i = 0; i < run.count && !settled(); ++i)
            game->step(run.dt);
    }
    Input::get().reset();
    const MatchStats& s = *game->stats;
    out.matchesEnded = static_cast<std::uint32_t>(s.matchesEnded);
    out.replayed = {game->prefs->getInt(PrefKeys::LastKill), game->prefs->getInt(PrefKeys::LastScore),
                    game->prefs->getInt(PrefKeys::LastSurviveTime)};
    out.replayedHash = s.transformHash;
    if (player.firstDifferentStep != 0) {
        out.differentTo = player.firstDifferentStep;
        // If checks came every 60 steps, a difference seen at 180 would lie in 121 to 180.
        out.differentFrom = out.differentTo - MatchRecord::WORLD_CHECK_STEPS + 1;
    } else if (out.replayedHash != record.transformHash && player.steps() == record.steps) {
        // Past the last checkpoint.
        out.differentFrom =
            record.steps / MatchRecord::WORLD_CHECK_STEPS * MatchRecord::WORLD_CHECK_STEPS + 1;
        out.differentTo = record.steps;
    }
    out.fighter = player.differentFighter;
    if (out.fighter >= 0) out.fighterName = s.fighterName(static_cast<std::size_t>(out.fighter));
    out.problem = player.playbackProblem;
    // Asked only when nothing else went wrong, since a run stopped early leaves controls unread
    // anyway.
    if (out.problem.empty() && out.differentTo == 0 && player.controlsLeft())
        out.problem = "the run never read some of the record's controls";
    // The build is left out on purpose of the verdict: a record from another build still counts as
    // reproduced when everything here matches.
    out.reproduced = out.differentTo == 0 && out.problem.empty() && player.steps() == record.steps &&
                     out.matchesEnded == record.matchesEnded && out.replayed == record.records &&
                     out.replayedHash == record.transformHash;
    return true;
}

} // namespace vl
