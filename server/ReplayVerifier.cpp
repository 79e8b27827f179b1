#include "server/ReplayVerifier.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/MatchRecord.h"
#include "app/Replay.h"
#include "server/Secrets.h"

namespace vl::server {

namespace {

// The game's services are one per process, so a process replays one record at a time:
// more replays at once take more processes (--verify-only), not more threads.
std::mutex ONE_REPLAY;
std::vector<std::string> ACCEPTED_BUILDS; // written before the workers start, then only read

bool knownBuild(const std::string& build) {
    return build == buildIdentity() ||
           std::find(ACCEPTED_BUILDS.begin(), ACCEPTED_BUILDS.end(), build) != ACCEPTED_BUILDS.end();
}

class ReplayVerifier : public RecordVerifier {
public:
    explicit ReplayVerifier(std::filesystem::path assetsDir) : assetsDir_(std::move(assetsDir)) {}

    Verdict verify(std::string_view bytes, std::string_view player) override {
        Verdict v;
        MatchRecord record;
        std::string error;
        if (!readMatchRecord(bytes, record, error)) {
            v.reason = "damaged record: " + error;
            return v;
        }
        v.score = record.records.score;
        v.survivalSeconds = record.records.seconds;
        v.kills = record.records.kills;
        v.dailyDay = record.dailyDate;
        // The game writes its online player into each record: a copy of another
        // player's match is theirs, whatever name it now bears.
        if (record.owner != player) {
            v.reason = record.owner.empty() ? "the record names no player" : "the record is another player's";
            return v;
        }
        if (record.matchesEnded == 0) {
            v.reason = "the record holds no match that ended";
            return v;
        }
        // Floating-point results are only promised alike within one build.
        if (!knownBuild(record.build)) {
            v.reason = "unknown build";
            return v;
        }
        std::lock_guard lock(ONE_REPLAY);
        ReplayOutcome out;
        if (!replayRecord(bytes, assetsDir_.string(), out, error)) {
            v.reason = "cannot replay: " + error;
            return v;
        }
        if (!out.reproduced || !(out.replayed == out.recorded)) {
            v.reason = "did not reproduce: " + out.line();
            return v;
        }
        v.ok = true;
        return v;
    }

private:
    std::filesystem::path assetsDir_;
};

void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

} // namespace

void acceptRecordsOfBuild(std::string identity) { ACCEPTED_BUILDS.push_back(std::move(identity)); }

std::unique_ptr<RecordVerifier> makeReplayVerifier(const std::filesystem::path& assetsDir) {
    return std::make_unique<ReplayVerifier>(assetsDir);
}

std::string matchKey(std::string_view recordBytes) {
    MatchRecord r;
    std::string error;
    if (!readMatchRecord(recordBytes, r, error)) return sha256(recordBytes);
    std::string canon = "vorlance match\n";
    putU64(canon, r.seed);
    putU64(canon, static_cast<std::uint32_t>(r.botCount));
    putU64(canon, r.assetsHash);
    canon += r.dailyDate;
    canon.push_back(r.continuedSession ? 1 : 0);
    putU64(canon, r.steps);
    putU64(canon, r.matchesEnded);
    for (std::int32_t claim : {r.records.kills, r.records.score, r.records.seconds})
        putU64(canon, static_cast<std::uint32_t>(claim));
    for (const std::string* s : {&r.stepBytes, &r.controlBytes}) {
        putU64(canon, s->size());
        canon += *s;
    }
    for (const MatchRecord::Action& a : r.actions) {
        if (a.kind == RecordAction::Typed) continue; // a name, which the match never reads
        putU64(canon, a.step);
        canon.push_back(static_cast<char>(a.kind));
        putU64(canon, a.arg);
    }
    return sha256(canon);
}

} // namespace vl::server
