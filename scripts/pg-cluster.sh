#!/usr/bin/env bash
# A PostgreSQL cluster of the server's own, in a folder of its own:
#   pg-cluster.sh start DIR [--fast]   create it when missing, start it, print its conninfo
#   pg-cluster.sh stop DIR [--remove]  stop it (fast shutdown); --remove deletes its folder too
#   pg-cluster.sh restart DIR          stop it as a crash would (immediate) and start it again
#   pg-cluster.sh conninfo DIR         print the conninfo only
# It takes no TCP port at all: it listens on a unix socket in DIR/socket (0700), and
# trusts whoever can reach that socket. Run as root, it runs as the system user
# vorlance-pg (made when missing), as PostgreSQL refuses root. --fast turns fsync off
# (throwaway clusters for tests: a killed server or a restarted PostgreSQL loses nothing
# with it off; only the machine losing power would).
set -euo pipefail

usage() { echo "usage: pg-cluster.sh start|stop|restart|conninfo DIR [--fast]" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1
dir=$2
fast=0
remove=0
[ "${3:-}" = "--fast" ] && fast=1
[ "${3:-}" = "--remove" ] && remove=1

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "pg-cluster: PostgreSQL's server is not installed (bash scripts/install-deps.sh)" >&2
  exit 1
fi

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data=$dir/data
socket=$dir/socket
role=vorlance
conninfo="host=$socket user=$role dbname=vorlance"

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  owner=vorlance-pg
  if ! id "$owner" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$owner"
  fi
  as_owner=(runuser -u "$owner" --)
  # The cluster's user must reach its folder from the root down.
  if ! runuser -u "$owner" -- test -x "$(dirname "$dir")"; then
    echo "pg-cluster: $owner cannot reach $(dirname "$dir"); give a folder it can" >&2
    exit 1
  fi
fi

case $action in
conninfo)
  echo "$conninfo"
  ;;
start)
  if [ ${#as_owner[@]} -gt 0 ]; then chown "$owner" "$dir"; fi
  chmod 0700 "$dir"
  if [ ! -f "$data/PG_VERSION" ]; then
    "${as_owner[@]}" "$bin/initdb" -D "$data" -U "$role" --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
      >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  fi
  "${as_owner[@]}" mkdir -p "$socket"
  chmod 0700 "$socket"
  options="-c listen_addresses='' -k $socket -c max_connections=300 -c shared_buffers=128MB"
  if [ $fast -eq 1 ]; then options="$options -c fsync=off -c full_page_writes=off"; fi
  if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$data" -l "$dir/postgresql.log" -o "$options" -w -t 60 start >/dev/null \
      || { tail -n 20 "$dir/postgresql.log" >&2; exit 1; }
  fi
  if ! "$bin/psql" -h "$socket" -U "$role" -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = 'vorlance'" \
    | grep -q 1; then
    "$bin/createdb" -h "$socket" -U "$role" vorlance
  fi
  echo "$conninfo"
  ;;
restart)
  "${as_owner[@]}" "$bin/pg_ctl" -D "$data" -m immediate -w -t 60 restart >/dev/null \
    || { tail -n 20 "$dir/postgresql.log" >&2; exit 1; }
  ;;
stop)
  if [ -f "$data/PG_VERSION" ] && "${as_owner[@]}" "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null
  fi
  # Only a folder this script made: its cluster's files and nothing else.
  if [ $remove -eq 1 ] && { [ -f "$data/PG_VERSION" ] || [ -z "$(ls -A "$dir")" ]; }; then
    rm -rf -- "$dir"
  fi
  ;;
*)
  usage
  ;;
esac
