/*
 * Takes queued submissions from the database, has a verifier judge each one and stores the
 * verdict, with the board entries that follow from it. Each thread loops in run, calling decideOne
 * until the queue is empty and then sleeping until a wake, a timeout or the stop flag. A thread
 * has its own verifier and two connections: one carries the deciding transaction, the other
 * commits the attempt count independently of it. The in-memory boards are updated only after the
 * commit.
 */
#include "server/VerifyWorkers.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "server/Boards.h"
#include "server/Database.h"

namespace vl::server {

namespace {

// A worker with nothing to do looks again this often, for rows queued by another copy.
constexpr auto IDLE_LOOK = std::chrono::milliseconds(500);
constexpr auto RETRY_AFTER_STORE_ERROR = std::chrono::seconds(1);
// Starts 1 to 3 are replayed; a fourth is refused without calling the verifier.
constexpr std::int64_t MAX_REPLAY_ATTEMPTS = 3;

// The values a verdict ranks, per board. Survival is in whole seconds, as the game
// counts its best survival time.
std::int64_t valueFor(BoardKind kind, const Verdict& v) {
    switch (kind) {
    case BoardKind::Score:
        return v.score;
    case BoardKind::Survival:
        // 83.9 seconds ranks as 83, while the submission row keeps 83900 milliseconds.
        return static_cast<std::int64_t>(std::floor(v.survivalSeconds));
    case BoardKind::Kills:
        return v.kills;
    }
    return 0;
}

// Checks the shape only, ten characters with dashes at positions 4 and 7 and digits elsewhere;
// month and day ranges are not tested.
bool isDay(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

} // namespace

VerifyWorkers::VerifyWorkers(std::string conninfo, Boards& boards, VerifierFactory makeVerifier,
                             std::size_t threads)
    : conninfo_(std::move(conninfo)), boards_(boards), makeVerifier_(std::move(makeVerifier)) {
    // The threads start in the body, after every member has been initialised. They use this object
    // and boards_, so boards must outlive the workers.
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { run(i); });
}

// A worker in the middle of a submission finishes it before it sees the flag, so the joins can
// last as long as a replay.
VerifyWorkers::~VerifyWorkers() {
    stopping_ = true;
    work_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void VerifyWorkers::wake() {
    {
        std::lock_guard lock(mutex_);
        // The counter keeps a wake that arrives while a worker is busy: its next wait finds wakes_
        // different from seenWakes and returns at once, where a bare notification would be lost.
        ++wakes_;
    }
    work_.notify_one();
}

void VerifyWorkers::run(std::size_t index) {
    std::unique_ptr<RecordVerifier> verifier = makeVerifier_();
    std::unique_ptr<DbConnection> db;
    std::unique_ptr<DbConnection> side;
    std::uint64_t seenWakes = 0;
    while (!stopping_) {
        try {
            if (!db || !db->healthy()) db = std::make_unique<DbConnection>(conninfo_);
            if (!side || !side->healthy()) side = std::make_unique<DbConnection>(conninfo_);
            // True means a row was decided, so the next one is tried without sleeping and a
            // backlog drains at full speed.
            if (decideOne(*db, *side, *verifier)) continue;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "verify worker %zu: %s\n", index, e.what());
            // decideOne's transaction has already unwound by now, so its connection can be
            // dropped. Both are opened afresh on the next pass.
            db.reset();
            side.reset();
            std::unique_lock lock(mutex_);
            // Only the stop flag ends this pause early; new submissions do not, so a failing store
            // is not retried on every wake.
            work_.wait_for(lock, RETRY_AFTER_STORE_ERROR, [&] { return stopping_.load(); });
            continue;
        }
        std::unique_lock lock(mutex_);
        work_.wait_for(lock, IDLE_LOOK, [&] { return stopping_.load() || wakes_ != seenWakes; });
        seenWakes = wakes_;
    }
}

bool VerifyWorkers::decideOne(DbConnection& db, DbConnection& side, RecordVerifier& verifier) {
    DbTransaction t(db);
    // Takes the oldest queued row that no other worker holds. OF s limits the lock to the
    // submission and leaves the player's row unlocked.
    DbResult job = db.exec("SELECT s.id, s.player, s.record, p.public_id FROM submissions s "
                           "JOIN players p ON p.id = s.player WHERE s.state = 'queued' "
                           "ORDER BY s.id LIMIT 1 FOR UPDATE OF s SKIP LOCKED");
    if (job.rows() == 0) {
        t.commit();
        return false;
    }
    const std::int64_t id = job.number(0, 0);
    const std::int64_t player = job.number(0, 1);
    // Counted on the side connection, committed before the replay: a record that brings
    // the server down mid-replay is refused after a few starts rather than at none.
    const std::int64_t attempts =
        side.exec("INSERT INTO replay_attempts (submission, attempts) VALUES ($1::bigint, 1) "
                  "ON CONFLICT (submission) DO UPDATE SET attempts = replay_attempts.attempts + 1 "
                  "RETURNING attempts",
                  {id})
            .number(0, 0);
    Verdict v;
    if (attempts > MAX_REPLAY_ATTEMPTS) {
        v = Verdict{false, "could not be replayed", 0, 0, 0, {}};
    } else {
        // An exception from the verifier refuses the record for good. Store errors are thrown
        // outside this block, reach run and leave the row queued.
        try {
            v = verifier.verify(job.bytes(0, 2), job.text(0, 3));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "verify: submission %lld: %s\n", static_cast<long long>(id), e.what());
            v = Verdict{false, "damaged record", 0, 0, 0, {}};
        }
    }
    // The day becomes a board period below, so an accepted verdict with a malformed day is turned
    // into a refusal before anything is stored.
    if (v.ok && !v.dailyDay.empty() && !isDay(v.dailyDay)) v = Verdict{false, "damaged record", 0, 0, 0, {}};

    const DbParam day = v.dailyDay.empty() ? DbParam::none() : DbParam(v.dailyDay);
    const std::int64_t survivalMs = std::llround(v.survivalSeconds * 1000.0);
    if (!v.ok) {
        db.exec(
            "UPDATE submissions SET state = 'refused', reason = $2, score = $3::bigint, "
            "survival_ms = $4::bigint, kills = $5::bigint, day = $6, decided = now() WHERE id = $1::bigint",
            {id, v.reason.empty() ? "refused" : v.reason, v.score, survivalMs, v.kills, day});
        t.commit();
        ++decided_;
        return true;
    }
    db.exec("UPDATE submissions SET state = 'ranked', reason = NULL, score = $2::bigint, survival_ms = "
            "$3::bigint, "
            "kills = $4::bigint, day = $5, decided = now() WHERE id = $1::bigint",
            {id, v.score, survivalMs, v.kills, day});
    // A daily match counts on both the all-time boards and its day's, giving six entries instead
    // of three.
    std::vector<std::string> periods{ALL_TIME};
    if (!v.dailyDay.empty()) periods.push_back(v.dailyDay);
    // The upsert replaces an entry only when the new value is strictly higher: with 500 stored,
    // 500 changes nothing and the earlier submission keeps its place.
    for (const std::string& period : periods)
        for (BoardKind kind : {BoardKind::Score, BoardKind::Survival, BoardKind::Kills})
            db.exec(
                "INSERT INTO board_entries (board, period, player, value, submission) "
                "VALUES ($1::smallint, $2, $3::bigint, $4::bigint, $5::bigint) "
                "ON CONFLICT (board, period, player) DO UPDATE "
                "SET value = EXCLUDED.value, submission = EXCLUDED.submission, updated = clock_timestamp() "
                "WHERE board_entries.value < EXCLUDED.value",
                {static_cast<std::int64_t>(kind), period, player, valueFor(kind, v), id});
    // A player another copy of the server named is shown by name here at once.
    DbResult name = db.exec("SELECT name FROM players WHERE id = $1::bigint", {player});
    t.commit();
    // After the commit: the boards in memory never hold what the store could lose.
    if (name.rows() == 1 && !name.text(0, 0).empty()) boards_.setName(player, name.text(0, 0));
    // Offers the same values that were just stored, whether or not they beat the player's earlier
    // ones.
    for (const std::string& period : periods)
        for (BoardKind kind : {BoardKind::Score, BoardKind::Survival, BoardKind::Kills})
            boards_.offer(kind, period, player, valueFor(kind, v));
    ++decided_;
    return true;
}

} // namespace vl::server
