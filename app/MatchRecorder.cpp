/*
 * Records the input of a session so that it can be run again, or feeds a record that was read back
 * into a run. Each step goes through beforeStep, then the calls made inside it (control, press,
 * closeTutorial, update), then afterStep, which counts it; inStep_ separates input from outside
 * from input made by the step itself. Step lengths and controls are gathered into runs, and the
 * sections only grow. When a match ends, afterStep notes how long each section is, encode builds a
 * record from those beginnings, and a background task writes it, while recording goes on into the
 * next match.
 */
#include "app/MatchRecorder.h"

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/MatchStats.h"
#include "base/PrefKeys.h"
#include "match/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/PrivateFiles.h"
#include "platform/engine/Scene.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

// A button is known by its name and, among the buttons of that name, its place: the
// scene may hold more or fewer other objects in a run played back (the online rankings
// card's rows, say), but its buttons and their names are the same. 24 bits of the name's
// hash and 8 of the place.
std::uint32_t nameHash(const std::string& name) {
    // Cut to 24 bits so that the hash shifted up by 8 still fits 32 with the place below it.
    return static_cast<std::uint32_t>(record::fnv1a(name)) & 0xffffffu;
}

// Counts the buttons with the same name hash that come before the target in scene order: the third
// of them gets place 2. Past place 255, or for a target outside the scene, there is no id and the
// press is not recorded.
std::optional<std::uint32_t> buttonId(const Scene& scene, const Button& button) {
    const GameObject* target = button.gameObject();
    const std::uint32_t hash = nameHash(target->name());
    std::uint32_t place = 0;
    for (const auto& o : scene.objects()) {
        if (o.get() == target) return place > 0xffu ? std::nullopt : std::optional(hash << 8 | place);
        if (o->getComponent<Button>() && nameHash(o->name()) == hash) ++place;
    }
    return std::nullopt;
}

// The reverse of buttonId. Both must walk the objects in the same order and compare hashes, not
// names, or two names with one hash would be counted differently. Null when the scene has no such
// button.
Button* buttonById(const Scene& scene, std::uint32_t id) {
    std::uint32_t place = 0;
    for (const auto& o : scene.objects()) {
        Button* b = o->getComponent<Button>();
        if (!b || nameHash(o->name()) != id >> 8) continue;
        if (place++ == (id & 0xffu)) return b;
    }
    return nullptr;
}

// Comparing bits tells 0.0 from -0.0, which == does not, so a run of steps holds exactly one
// value.
std::uint32_t floatBits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

// Gives an empty string for whatever it will not read: a missing file, a symbolic link as the last
// part of the path, something other than a regular file, or one over the size limit.
std::string readOwnRecord(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string bytes;
    // Asked of the open descriptor, not of the path, so the file checked is the file read even if
    // the name changes meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= MatchRecord::MAX_BYTES) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // A read may return fewer bytes than asked for, so it is repeated until the size is
        // reached. If it ends early the text is cut to what came, and readMatchRecord's checksum
        // then refuses it.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return bytes;
}

namespace {

// Puts the record just written at `to` as well, as a second name of the same file renamed
// over the old one (a link there is replaced, never followed): no second copy to sync.
bool shareOver(const fs::path& from, const fs::path& to) {
    // The process id keeps two running games from using one temporary name. It lies beside the
    // target because a rename works only within one file system.
    const fs::path temp = to.string() + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    // Not every file system has hard links; on false the caller writes a full copy instead.
    if (::link(from.c_str(), temp.c_str()) != 0) return false;
    // The rename swaps the name in one step, so a reader finds the old record or the new one,
    // never a gap.
    if (::rename(temp.c_str(), to.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// The name the player types on the records screen, which the match takes at PLAY.
InputField* nameField() {
    // Null while there is no match manager or it has no field, so each caller tests it.
    return GameManager::Instance ? GameManager::Instance->deadSceneInputField : nullptr;
}

} // namespace

// Runs inside the background task made by keep and works from its arguments alone, without the
// recorder. Returns an empty string on success, otherwise the reason.
std::string keepMatchRecord(const std::string& dir, const std::string& name, const std::string& bytes,
                            const MatchRecords& records) {
    std::string error;
    if (files::isSymlink(dir)) return "'" + dir + "' is a symbolic link, which the game never follows";
    if (!files::makePrivateDirectories(dir, error)) return error;
    const fs::path folder(dir);
    // Written before the bests are judged, because shareOver links to this very file.
    if (!files::replaceFile((folder / name).string(), bytes.data(), bytes.size(), error)) return error;
    // The last few matches: the names sort by time, the oldest go.
    std::vector<std::string> last;
    std::error_code ec;
    // With the error_code forms a folder that cannot be listed ends the loop instead of throwing;
    // the pruning then covers only the names seen so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        // The prefix and the ending take 6 + 4 = 10 characters, so a match's name must be longer.
        // The best records do not start with this prefix and so are never pruned. is_regular_file
        // follows links, hence the separate test for them.
        if (n.rfind("match-", 0) == 0 && n.size() > 10 && n.ends_with(".vlr") && it->is_regular_file(ec) &&
            !it->is_symlink(ec))
            last.push_back(n);
    }
    std::sort(last.begin(), last.end());
    // Written as a sum because size() minus the limit would wrap when there are fewer files than
    // that. With two files too many, the first two names go.
    for (std::size_t i = 0; i + static_cast<std::size_t>(MatchRecorder::KEEP_LAST) < last.size(); ++i)
        fs::remove(folder / last[i], ec);
    // The best of each record, judged against the record kept for it.
    struct Best {
        const char* file;
        std::int32_t MatchRecords::*value;
    };
    for (const Best& b :
         {Best{"best-score.vlr", &MatchRecords::score}, Best{"best-kills.vlr", &MatchRecords::kills},
          Best{"best-survival.vlr", &MatchRecords::seconds}}) {
        if (records.*b.value <= 0) continue;
        MatchRecord kept;
        std::string why;
        const std::string old = readOwnRecord((folder / b.file).string());
        // A best that is missing or does not read counts as none and is replaced. On a tie the
        // older one stays: 120 against 120 changes nothing, 121 replaces it.
        if (!old.empty() && readMatchRecord(old, kept, why) && kept.records.*b.value >= records.*b.value)
            continue;
        if (!shareOver(folder / name, folder / b.file) &&
            !files::replaceFile((folder / b.file).string(), bytes.data(), bytes.size(), error))
            return error;
    }
    return {};
}

// The header carries what is known at the start; encode fills in the steps, results and sections
// for each record it makes.
void MatchRecorder::beginRecording(const MatchRecord& header, std::string replaysDir) {
    header_ = header;
    replaysDir_ = std::move(replaysDir);
    // These sizes are limits as well as reservations: room() takes each string's capacity as the
    // most it may hold.
    stepBytes_.reserve(STEP_BYTES);
    controlBytes_.reserve(CONTROL_BYTES);
    actionBytes_.reserve(ACTION_BYTES);
    checkBytes_.reserve(CHECK_BYTES);
    writes_.reserve(MAX_PENDING_WRITES);
    typed_.reserve(MatchRecord::MAX_TEXT);
    // The text already in the field is the starting point; beforeStep records only a change from
    // it.
    if (const InputField* field = nameField()) typed_.assign(field->text().substr(0, MatchRecord::MAX_TEXT));
    mode_ = Mode::Record;
    PlayerController::tap = this;
    // Presses from outside the steps (the pointer, the menu keys) are the run's input.
    pressToken_ = Button::OnPressing.subscribe([this](Button& b) {
        // A press made while a step runs is left out here, since press() records the autopilot's
        // under its own kind.
        if (mode_ != Mode::Record || inStep_) return;
        if (const auto id = buttonId(*gameObject()->scene(), b)) addAction(RecordAction::Press, *id);
    });
}

// Keeps only a pointer, so the record must outlive the playback. It must be one that
// readMatchRecord accepted, as the decoded lists are what gets played.
void MatchRecorder::beginPlayback(const MatchRecord& record) {
    playing_ = &record;
    mode_ = Mode::Playback;
    PlayerController::tap = this;
}

// The tap is cleared only if it still points here, so a recorder that took it over meanwhile keeps
// it. The subscription holds this object's pointer and must not outlive it.
void MatchRecorder::onDestroy() {
    if (PlayerController::tap == this) PlayerController::tap = nullptr;
    if (pressToken_) Button::OnPressing.unsubscribe(pressToken_);
    pressToken_ = 0;
}

// Recording does not start again after this, so no record can have a gap in it. A match that ended
// earlier stays available from lastMatchRecord.
void MatchRecorder::stop(const char* why) {
    if (mode_ != Mode::Record) return;
    mode_ = Mode::Off;
    Log::warning(std::string("this session's matches are no longer recorded: ") + why);
}

// The need is an upper bound: the longest plain action takes 5 + 1 + 5 = 11 bytes of the 16 asked
// for. A full section ends the whole recording, since the sections are only of use together.
bool MatchRecorder::room(const std::string& s, std::size_t need) {
    if (s.size() + need <= s.capacity()) return true;
    stop("the record reached its size cap");
    return false;
}

// steps_ counts finished steps, so an action before or during the very first step is stored with
// step 0.
void MatchRecorder::addAction(RecordAction kind, std::uint32_t arg) {
    if (mode_ != Mode::Record || !room(actionBytes_, 16)) return;
    record::putAction(actionBytes_, steps_, kind, arg);
}

void MatchRecorder::beforeStep(float dt) {
    inStep_ = true;
    if (mode_ == Mode::Playback) {
        Input& input = Input::get();
        input.beginFrame(); // the record says which menu keys this step saw
        playActions(false);
        return;
    }
    if (mode_ != Mode::Record) return;
    const Input& input = Input::get();
    if (const InputField* field = nameField()) {
        // Cut in the same way as the stored copy; otherwise a text over the limit would look
        // changed at every step.
        const std::string_view text = std::string_view(field->text()).substr(0, MatchRecord::MAX_TEXT);
        if (text != typed_ && room(actionBytes_, 16 + text.size())) {
            typed_.assign(text);
            record::putTyped(actionBytes_, steps_, typed_);
        }
    }
    // After the typed text, because playback follows this order and the name must be in the field
    // before the key that may accept it.
    if (input.submitPressed()) addAction(RecordAction::Submit, 0);
    if (input.cancelPressed()) addAction(RecordAction::Cancel, 0);
    // Equal steps only raise a count. Three steps of one length stay in dt_ and dtCount_ and are
    // written when a fourth of another length arrives; until then encode adds them itself.
    if (dtCount_ > 0 && floatBits(dt) == floatBits(dt_)) {
        ++dtCount_;
        return;
    }
    if (dtCount_ > 0) {
        if (!room(stepBytes_, 16)) return;
        record::putStepRun(stepBytes_, dt_, dtCount_);
    }
    dt_ = dt;
    dtCount_ = 1;
}

// Recording only reads the control; playback overwrites it with the recorded one, so it must be
// called as often as in the recorded run.
void MatchRecorder::control(PlayerControl& c) {
    if (mode_ == Mode::Playback) {
        const auto& runs = playing_->controlRuns;
        // The problem is noted once and the player gets a neutral control, so the run can go on.
        // The number is one higher because steps_ does not yet count the current step.
        if (controlRun_ >= runs.size()) {
            if (playbackProblem.empty())
                playbackProblem = "the record's controls ran out at step " + std::to_string(steps_ + 1);
            c = {};
            return;
        }
        c = runs[controlRun_].control;
        // A run with a count of 5 serves five calls and then gives way to the next. decodeControls
        // refuses empty runs, so the count is always reached.
        if (++controlUsed_ == runs[controlRun_].count) {
            ++controlRun_;
            controlUsed_ = 0;
        }
        return;
    }
    if (mode_ != Mode::Record) return;
    if (controlCount_ > 0 && c == control_) {
        ++controlCount_;
        return;
    }
    if (controlCount_ > 0) {
        if (!room(controlBytes_, 16)) return;
        record::putControlRun(controlBytes_, control_, controlCount_);
    }
    control_ = c;
    controlCount_ = 1;
}

// Recorded before the click, so that it stands ahead of anything the click itself adds. The click
// happens in every mode, even when the button has no id.
void MatchRecorder::press(Button& button) {
    if (mode_ == Mode::Record) {
        if (const auto id = buttonId(*gameObject()->scene(), button))
            addAction(RecordAction::PressInStep, *id);
    }
    button.click();
}

void MatchRecorder::closeTutorial(GameManager& gm) {
    addAction(RecordAction::CloseTutorialInStep, 0);
    gm.CloseTutorial();
}

void MatchRecorder::update() {
    if (mode_ == Mode::Playback) playActions(true);
}

void MatchRecorder::onApplicationPause(bool paused) {
    // A pause played back is the record's own.
    if (mode_ == Mode::Record && !inStep_) addAction(paused ? RecordAction::Pause : RecordAction::Resume, 0);
}

// Plays the actions stored for the current step. It is called twice a step: from beforeStep for
// those that came from outside, and from update for those made inside the step.
void MatchRecorder::playActions(bool inStep) {
    const auto& actions = playing_->actions;
    Scene& scene = *gameObject()->scene();
    while (nextAction_ < actions.size() && actions[nextAction_].step == steps_) {
        const MatchRecord::Action& a = actions[nextAction_];
        const bool stepKind =
            a.kind == RecordAction::PressInStep || a.kind == RecordAction::CloseTutorialInStep;
        if (stepKind != inStep) {
            if (inStep) {
                ++nextAction_; // a between-steps action after an in-step one: kept for the next step
                continue;
            }
            // nextAction_ stays on this action, so the call from update starts with it.
            return; // the in-step ones come in update
        }
        ++nextAction_;
        switch (a.kind) {
        case RecordAction::Press:
        case RecordAction::PressInStep: {
            // Looked up only now: the place in the id holds for the scene as it stands at this
            // action, and an earlier one may have changed it.
            Button* b = buttonById(scene, a.arg);
            if (!b) {
                if (playbackProblem.empty())
                    playbackProblem =
                        "step " + std::to_string(steps_ + 1) + " presses a button the run does not have";
                break;
            }
            b->click();
            break;
        }
        case RecordAction::CloseTutorialInStep:
            if (GameManager::Instance) GameManager::Instance->CloseTutorial();
            break;
        case RecordAction::Pause:
        case RecordAction::Resume: {
            scene.applicationPause(a.kind == RecordAction::Pause);
            break;
        }
        case RecordAction::Submit:
            Input::get().pressSubmit();
            break;
        case RecordAction::Cancel:
            Input::get().pressCancel();
            break;
        case RecordAction::Typed:
            if (InputField* field = nameField()) field->setText(a.text);
            break;
        }
    }
}

// Called after steps_ has gone up, so the first check falls on step 60, as decodeChecks expects.
void MatchRecorder::check(const MatchStats& stats) {
    if (steps_ % MatchRecord::WORLD_CHECK_STEPS != 0) return;
    const bool fighters = steps_ % MatchRecord::FIGHTER_CHECK_STEPS == 0;
    const std::size_t n = std::min(stats.fighterCount(), MatchRecord::MAX_FIGHTERS);
    if (mode_ == Mode::Record) {
        // The 16 bytes cover the 8 of the hash and the fighter count; the digests take 2 each.
        if (!room(checkBytes_, 16 + (fighters ? n * 2 : 0))) return;
        record::putU64(checkBytes_, stats.transformHash);
        if (!fighters) return;
        record::putVarint(checkBytes_, n);
        for (std::size_t i = 0; i < n; ++i)
            record::putU16(checkBytes_, stats.fighterDigest(i));
        return;
    }
    if (mode_ != Mode::Playback || nextCheck_ >= playing_->checks.size()) return;
    // Checks are stored without gaps, so moving on by one at each interval keeps them in line with
    // steps_.
    const MatchRecord::Check& k = playing_->checks[nextCheck_++];
    // 0 can stand for no difference, since no check is made at step 0.
    if (firstDifferentStep == 0 && k.transformHash != stats.transformHash) firstDifferentStep = steps_;
    // A fighter is looked for only at a fighter check, so a world that first differs at step 360
    // gets its fighter named at 600.
    if (firstDifferentStep != 0 && differentFighter < 0 && fighters) {
        // The player's knight first (the last one): what the player did reaches the bots after.
        for (std::size_t j = 0; j < n; ++j) {
            // Starts at the last index and wraps round: with 4 fighters the order is 3, 0, 1, 2.
            const std::size_t i = (j + n - 1) % n;
            if (i >= k.fighters.size() || k.fighters[i] != stats.fighterDigest(i)) {
                differentFighter = static_cast<long long>(i);
                fighterCheckedAt = steps_;
                break;
            }
        }
    }
}

// Notes lengths instead of copying bytes, which is enough because the sections are only ever added
// to. The open runs are copied, as they are not in the sections yet.
MatchRecorder::End MatchRecorder::here() const {
    End e;
    e.steps = steps_;
    e.stepSize = stepBytes_.size();
    e.controlSize = controlBytes_.size();
    e.actionSize = actionsAtStepEnd_; // what came after the last step is the next one's
    e.checkSize = checkBytes_.size();
    e.dt = dt_;
    e.dtCount = dtCount_;
    e.control = control_;
    e.controlCount = controlCount_;
    return e;
}

void MatchRecorder::afterStep(const MatchStats& stats, const KeyValueStore& prefs) {
    inStep_ = false;
    if (mode_ == Mode::Off) return;
    ++steps_;
    lastHash_ = stats.transformHash;
    // Kept at every step because presses may arrive before the next one, and here() must leave
    // those out.
    actionsAtStepEnd_ = actionBytes_.size();
    check(stats);
    if (mode_ != Mode::Record) return;
    // The step that reaches the limit is still valid to the reader, so a match ending on it is
    // kept below.
    if (steps_ >= MatchRecord::MAX_STEPS) stop("the session is longer than a record may be");
    // Collects the writes that are done without waiting for the others, so a slow disk does not
    // hold up the step.
    for (auto it = writes_.begin(); it != writes_.end();) {
        if (!it->ready()) {
            ++it;
            continue;
        }
        const std::optional<std::string> why = it->take();
        if (why && !why->empty() && !diskWarned_) {
            diskWarned_ = true; // a full disk says so once
            Log::warning("a match record was not kept: " + *why);
        }
        it = writes_.erase(it);
    }
    // The count changes in the step in which a match ends, so the results are read from the store
    // and the sections are measured at that same step.
    if (stats.matchesEnded == matchesSeen_) return;
    matchesSeen_ = stats.matchesEnded;
    last_ = here();
    last_.matchesEnded = static_cast<std::uint32_t>(stats.matchesEnded);
    last_.records = {prefs.getInt(PrefKeys::LastKill), prefs.getInt(PrefKeys::LastScore),
                     prefs.getInt(PrefKeys::LastSurviveTime)};
    last_.transformHash = stats.transformHash;
    ended_ = true;
    // Without a folder nothing is written, but lastMatchRecord still has the match.
    if (!replaysDir_.empty()) keep(last_);
}

void MatchRecorder::keep(const End& e) {
    // Bounds the memory held by waiting records. The match skipped here gets no file.
    if (writes_.size() >= MAX_PENDING_WRITES) {
        Log::warning("a match record was not kept: the disk is behind");
        return;
    }
    // The time and the match's number name it: the names sort from oldest to newest.
    const std::time_t now = std::time(nullptr);
    // UTC has no daylight saving shift, which would put an hour's names out of order.
    std::tm utc{};
    gmtime_r(&now, &utc);
    char name[64];
    std::snprintf(name, sizeof name, "match-%04d%02d%02d-%02d%02d%02d-%04u.vlr", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, e.matchesEnded % 10000u);
    // The record is encoded here, before the task starts, because the sections go on changing with
    // the next step. The task owns copies of all it uses.
    writes_.emplace_back([dir = replaysDir_, file = std::string(name), bytes = encode(e),
                          records = e.records] { return keepMatchRecord(dir, file, bytes, records); });
}

// Finished writes are collected at least once, even with a limit of 0. False means that some were
// still running when the time was up.
bool MatchRecorder::finishWrites(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::erase_if(writes_, [this](BackgroundTask<std::string>& t) {
            if (!t.ready()) return false;
            const std::optional<std::string> why = t.take();
            if (why && !why->empty()) Log::warning("a match record was not kept: " + *why);
            return true;
        });
        if (writes_.empty()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Cuts each section to the noted length and closes the open runs in the copy only, so recording
// continues undisturbed. After 130 equal steps the step section is still empty, and the copy gets
// one run: 82 01 for the count, then the four bytes of the length.
std::string MatchRecorder::encode(const End& e) const {
    MatchRecord r = header_;
    r.steps = e.steps;
    r.matchesEnded = e.matchesEnded;
    r.records = e.records;
    r.transformHash = e.transformHash;
    r.stepBytes.assign(stepBytes_, 0, e.stepSize);
    if (e.dtCount > 0) record::putStepRun(r.stepBytes, e.dt, e.dtCount);
    r.controlBytes.assign(controlBytes_, 0, e.controlSize);
    if (e.controlCount > 0) record::putControlRun(r.controlBytes, e.control, e.controlCount);
    r.actionBytes.assign(actionBytes_, 0, e.actionSize);
    r.checkBytes.assign(checkBytes_, 0, e.checkSize);
    return encodeMatchRecord(r);
}

std::string MatchRecorder::lastMatchRecord() const { return ended_ ? encode(last_) : std::string(); }

// Covers everything up to the last finished step, whether a match has ended or not. Empty when
// nothing is being recorded, which includes a recording that was stopped.
std::string MatchRecorder::runRecord(const KeyValueStore& prefs) const {
    if (mode_ != Mode::Record) return {};
    End e = here();
    e.matchesEnded = static_cast<std::uint32_t>(matchesSeen_);
    e.records = {prefs.getInt(PrefKeys::LastKill), prefs.getInt(PrefKeys::LastScore),
                 prefs.getInt(PrefKeys::LastSurviveTime)};
    e.transformHash = lastHash_;
    return encode(e);
}

} // namespace vl
