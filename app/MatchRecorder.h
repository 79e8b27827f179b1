#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/MatchRecord.h"
#include "platform/engine/BackgroundTask.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

namespace vl {

class Button;
class GameManager;
class KeyValueStore;
class MatchStats;

// Keeps the run as it plays, from the scene's start, so that the end of any match can be
// written as a record of everything up to it; or, given a record, plays its inputs back
// into the run in their places. It is the scene's last object before the autopilot, so a
// press the autopilot makes inside a step is played back at the same point of that step.
class MatchRecorder : public Behaviour<MatchRecorder>, public ControlTap {
public:
    // What a session's record may hold at most; reserved at start so a step never allocates.
    static constexpr std::size_t STEP_BYTES = 64u << 10;
    static constexpr std::size_t CONTROL_BYTES = 3u << 20;
    static constexpr std::size_t ACTION_BYTES = 256u << 10;
    static constexpr std::size_t CHECK_BYTES = 2u << 20;
    // The last matches of the folder kept besides the best of each record.
    static constexpr int KEEP_LAST = 5;
    static constexpr int MAX_PENDING_WRITES = 4;

    // Records: `header` holds what the run read at start.
    void beginRecording(const MatchRecord& header, std::string replaysDir);
    // Plays `record` back (it must outlive the run).
    void beginPlayback(const MatchRecord& record);

    // Game::step calls these around the scene's step.
    void beforeStep(float dt);
    void afterStep(const MatchStats& stats, const KeyValueStore& prefs);

    // The autopilot's presses, made inside the step.
    void press(Button& button);
    void closeTutorial(GameManager& gm);

    void update() override;
    void onApplicationPause(bool paused) override;
    void onDestroy() override;
    void control(PlayerControl& c) override;

    [[nodiscard]] bool recording() const { return mode_ == Mode::Record; }
    // The online player the records written from now on belong to.
    [[nodiscard]] const std::string& owner() const { return header_.owner; }
    void setOwner(const std::string& player) { header_.owner = player; }
    [[nodiscard]] std::uint32_t steps() const { return steps_; }
    // The record of the last match that ended (empty: none yet), and of the whole run so far.
    [[nodiscard]] std::string lastMatchRecord() const;
    [[nodiscard]] bool hasMatchRecord() const { return ended_; }
    [[nodiscard]] std::string runRecord(const KeyValueStore& prefs) const;
    // Playback: recorded controls the run has not read (a record made of other inputs).
    [[nodiscard]] bool controlsLeft() const { return playing_ && controlRun_ < playing_->controlRuns.size(); }
    // Waits at most `seconds` for the records being written; true when none is left.
    bool finishWrites(double seconds);

    // Playback: the first step after which the run differs from the record (0: none
    // yet), the fighter that differs first (-1: not known) and why the inputs ran out.
    std::uint32_t firstDifferentStep = 0;
    long long differentFighter = -1;
    std::uint32_t fighterCheckedAt = 0; // the step of the fighter checkpoint that told
    std::string playbackProblem;

private:
    enum class Mode { Off, Record, Playback };
    struct End {
        std::uint32_t steps = 0, matchesEnded = 0;
        MatchRecords records;
        std::uint64_t transformHash = 0;
        std::size_t stepSize = 0, controlSize = 0, actionSize = 0, checkSize = 0;
        float dt = 0;
        std::uint32_t dtCount = 0;
        PlayerControl control;
        std::uint32_t controlCount = 0;
    };
    [[nodiscard]] End here() const;
    [[nodiscard]] std::string encode(const End& e) const;
    void stop(const char* why);
    bool room(const std::string& s, std::size_t need);
    void addAction(RecordAction kind, std::uint32_t arg);
    void playActions(bool inStep);
    void check(const MatchStats& stats);
    void keep(const End& e);

    Mode mode_ = Mode::Off;
    MatchRecord header_;
    std::string stepBytes_, controlBytes_, actionBytes_, checkBytes_;
    std::uint32_t steps_ = 0;
    bool inStep_ = false;
    float dt_ = 0;
    std::uint32_t dtCount_ = 0;
    PlayerControl control_;
    std::uint32_t controlCount_ = 0;
    std::uint64_t matchesSeen_ = 0;
    std::uint64_t lastHash_ = 0;
    std::size_t actionsAtStepEnd_ = 0;
    End last_;
    bool ended_ = false;
    Event<Button&>::Token pressToken_ = 0;
    std::string typed_; // the name field's text as the record last saw it
    std::string replaysDir_;
    std::vector<BackgroundTask<std::string>> writes_;
    bool diskWarned_ = false;

    // Playback.
    const MatchRecord* playing_ = nullptr;
    std::size_t nextAction_ = 0, controlRun_ = 0;
    std::uint32_t controlUsed_ = 0;
    std::size_t nextCheck_ = 0;
};

// A record file of ours in the folder: a regular file at that name, never a link, at most
// a record's size. Empty when there is none.
std::string readOwnRecord(const std::string& path);

// Keeps `bytes` (the record of a match that ended with `records`) in `dir`: as the newest
// of the last few, and as the best of each record it beats. Links are replaced, never
// followed. Empty, or the one line that says what could not be kept.
std::string keepMatchRecord(const std::string& dir, const std::string& name, const std::string& bytes,
                            const MatchRecords& records);

} // namespace vl
