#!/usr/bin/env bash
# What a rank costs when PostgreSQL counts it: a board of N players (default 1,000,000)
# in a cluster of its own, an index on the values, and the count of the players above
# one in the middle, timed by EXPLAIN ANALYZE. The server holds ranks in memory instead
# (bench/rank_board_bench); this is the figure that says why.
set -euo pipefail
cd "$(dirname "$0")/.."
players=${1:-1000000}
store=build/rank-count-store
bash scripts/pg-cluster.sh stop "$store" 2>/dev/null || true
rm -rf "$store"
conninfo=$(bash scripts/pg-cluster.sh start "$store" --fast)
trap 'bash scripts/pg-cluster.sh stop "$store"' EXIT
psql=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)/psql
./build/server/vorlance-server --db "$conninfo" --port 0 >/dev/null 2>&1 &
pid=$!
sleep 2
kill $pid
wait $pid 2>/dev/null || true
"$psql" "$conninfo" -q -v ON_ERROR_STOP=1 -v n="$players" <<'SQL'
INSERT INTO players (public_id, secret_hash) SELECT md5(g::text), '\x00' FROM generate_series(1, :n) g;
INSERT INTO submissions (player, submission_id, record_sha256, record, state)
  SELECT id, md5(id::text), sha256(id::text::bytea), '\x00', 'ranked' FROM players;
INSERT INTO board_entries (board, period, player, value, submission)
  SELECT 0, 'all', p.id, floor(-ln(1 - random()) * 500)::bigint, s.id
  FROM players p JOIN submissions s ON s.player = p.id;
CREATE INDEX board_values ON board_entries (board, period, value);
VACUUM ANALYZE board_entries;
\timing on
SELECT count(*) + 1 AS rank FROM board_entries
  WHERE board = 0 AND period = 'all' AND value > (SELECT percentile_disc(0.5) WITHIN GROUP (ORDER BY value) FROM board_entries);
SELECT count(*) + 1 AS rank FROM board_entries WHERE board = 0 AND period = 'all' AND value > 347;
SELECT count(*) + 1 AS rank FROM board_entries WHERE board = 0 AND period = 'all' AND value > 347;
SQL
