#include "server/Schema.h"

#include "server/Database.h"

namespace vl::server {

namespace {

// Any number: every copy of the server takes the same one.
constexpr const char* MIGRATION_LOCK = "SELECT pg_advisory_xact_lock(7310030)";

constexpr const char* VERSION_1[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id bigserial PRIMARY KEY,"
    " public_id text NOT NULL UNIQUE,"
    " secret_hash bytea NOT NULL,"
    " name text NOT NULL DEFAULT '',"
    " name_updated timestamptz NOT NULL DEFAULT clock_timestamp(),"
    " created timestamptz NOT NULL DEFAULT now())",

    "CREATE TABLE IF NOT EXISTS transfer_codes ("
    " code text PRIMARY KEY,"
    " player bigint NOT NULL REFERENCES players(id),"
    " expires timestamptz NOT NULL,"
    " used boolean NOT NULL DEFAULT false)",

    // A retry of one submission and a copy of one record each hit a unique constraint.
    "CREATE TABLE IF NOT EXISTS submissions ("
    " id bigserial PRIMARY KEY,"
    " player bigint NOT NULL REFERENCES players(id),"
    " submission_id text NOT NULL,"
    " record_sha256 bytea NOT NULL UNIQUE,"
    " record bytea NOT NULL,"
    " state text NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'ranked', 'refused')),"
    " reason text,"
    " score bigint,"
    " survival_ms bigint,"
    " kills bigint,"
    " day text,"
    " received timestamptz NOT NULL DEFAULT now(),"
    " decided timestamptz,"
    " UNIQUE (player, submission_id))",

    "CREATE INDEX IF NOT EXISTS submissions_queued ON submissions (id) WHERE state = 'queued'",

    // Replays begun per submission, written outside the replay's own transaction (no
    // foreign key: that would wait on the row lock the replay holds).
    "CREATE TABLE IF NOT EXISTS replay_attempts ("
    " submission bigint PRIMARY KEY,"
    " attempts integer NOT NULL)",

    // One row per player per board per period ('all' or the day): that player's best.
    "CREATE TABLE IF NOT EXISTS board_entries ("
    " board smallint NOT NULL,"
    " period text NOT NULL,"
    " player bigint NOT NULL REFERENCES players(id),"
    " value bigint NOT NULL,"
    " submission bigint NOT NULL REFERENCES submissions(id),"
    " updated timestamptz NOT NULL DEFAULT clock_timestamp(),"
    " PRIMARY KEY (board, period, player))",

    // Every copy of the server looks for what the others changed since its last look.
    "CREATE INDEX IF NOT EXISTS board_entries_updated ON board_entries (updated)",
    "CREATE INDEX IF NOT EXISTS players_name_updated ON players (name_updated) WHERE name <> ''",

    "CREATE TABLE IF NOT EXISTS achievements ("
    " player bigint NOT NULL REFERENCES players(id),"
    " achievement text NOT NULL,"
    " percent double precision NOT NULL,"
    " updated timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (player, achievement))",
};

} // namespace

void migrate(DbConnection& db) {
    DbTransaction t(db);
    db.exec(MIGRATION_LOCK);
    db.exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
    DbResult r = db.exec("SELECT coalesce(max(version), 0) FROM schema_version");
    const std::int64_t have = r.number(0, 0);
    if (have > SCHEMA_VERSION)
        throw DbError("the store was made by a newer server (schema version " + std::to_string(have) + ")");
    if (have < 1) {
        for (const char* statement : VERSION_1)
            db.exec(statement);
    }
    if (have < SCHEMA_VERSION) {
        db.exec("DELETE FROM schema_version");
        db.exec("INSERT INTO schema_version (version) VALUES ($1::integer)", {std::int64_t{SCHEMA_VERSION}});
    }
    t.commit();
}

} // namespace vl::server
