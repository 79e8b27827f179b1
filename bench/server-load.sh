#!/usr/bin/env bash
# The game service under load on loopback, bounded in time: a PostgreSQL cluster of its
# own (build/server-load-store, made afresh), the server with the tests' text-record
# verifier, and bench/server_load's clients. Then the same with faults: the server
# killed every few seconds and PostgreSQL restarted midway, counted at the end.
#   bench/server-load.sh [--clients N] [--seconds S] [--no-faults]
set -euo pipefail
cd "$(dirname "$0")/.."
clients=64
seconds=15
faults=1
while [ $# -gt 0 ]; do
  case $1 in
  --clients) clients=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
  --no-faults) faults=0; shift ;;
  *) echo "usage: server-load.sh [--clients N] [--seconds S] [--no-faults]" >&2; exit 2 ;;
  esac
done
cmake --build build -j6 --target server_load vorlance-server-test-host >/dev/null
store=build/server-load-store
bash scripts/pg-cluster.sh stop "$store" 2>/dev/null || true
rm -rf "$store"
conninfo=$(bash scripts/pg-cluster.sh start "$store")
trap 'bash scripts/pg-cluster.sh stop "$store"' EXIT
host=build/tests/server/vorlance-server-test-host

echo "== load: $clients clients, $seconds s"
./build/bench/server_load --server "$host" --db "$conninfo" --clients "$clients" --seconds "$seconds" \
  --store-pid "$store/data/postmaster.pid"
if [ $faults -eq 1 ]; then
  echo "== faults: the server killed every 3 s, PostgreSQL restarted (immediate) midway"
  ./build/bench/server_load --server "$host" --db "$conninfo" --clients "$clients" --seconds "$seconds" \
    --kill-every 3 --store-restart "bash scripts/pg-cluster.sh restart $store"
fi
