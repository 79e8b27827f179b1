#!/usr/bin/env bash
# Runs the game service on this machine: its own PostgreSQL cluster (a data folder of
# its own, a non-root user, a unix socket only) and vorlance-server on 127.0.0.1.
#   server.sh [--data DIR] [--port N] [server options...]
# DIR defaults to build/server-data. Ctrl-C stops the server, then the cluster.
set -euo pipefail
cd "$(dirname "$0")/.."
data=build/server-data
port=8480
args=()
while [ $# -gt 0 ]; do
  case $1 in
  --data) data=$2; shift 2 ;;
  --port) port=$2; shift 2 ;;
  *) args+=("$1"); shift ;;
  esac
done

server=build/server/vorlance-server
if [ ! -x "$server" ]; then
  bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

conninfo=$(bash scripts/pg-cluster.sh start "$data")
trap 'bash scripts/pg-cluster.sh stop "$data"' EXIT
echo "server.sh: store in $data; stop with Ctrl-C" >&2
"$server" --db "$conninfo" --port "$port" "${args[@]}" &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true' INT TERM
wait $pid || true
wait $pid 2>/dev/null || true
