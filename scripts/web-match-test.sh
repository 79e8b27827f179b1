#!/usr/bin/env bash
# A seeded match plays the same in the page as natively: builds the page
# (scripts/web.sh --build-only, which also makes build-web/node/vorlance-node.js, the
# headless match with the page's compiler and C library, for Node.js) and the native game,
# then plays each match below both ways and compares their transform hashes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/web.sh --build-only
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Bots only, many bots, and the autopilot steering the player through its matches.
matches=(
  "--frames 600 --seed 1"
  "--frames 3600 --seed 3"
  "--frames 600 --seed 7 --bots 400"
  "--frames 3600 --autopilot --seed 9"
)
failed=0
for m in "${matches[@]}"; do
  read -r -a args <<<"$m"
  native=$(./build/app/vorlance --headless "${args[@]}" 2>/dev/null | sed -n 's/^transform hash: //p')
  page=$(node build-web/node/vorlance-node.js "${args[@]}" --assets-dir assets 2>/dev/null |
    sed -n 's/^transform hash: //p')
  if [ -z "$native" ] || [ "$native" != "$page" ]; then
    echo "web-match-test: $m: native ${native:-(no hash)}, page ${page:-(no hash)}" >&2
    failed=1
  else
    echo "web-match-test: $m: the same match ($native)"
  fi
done
if [ "$failed" = 1 ]; then
  echo "web-match-test: the page plays a match differently: see README, \"Replays across builds\"" >&2
  exit 1
fi

# Records the page's build makes replay natively: the autopilot's matches, recorded by the
# page's code into a data folder on disk, each replayed by the native game.
records=$(mktemp -d)
trap 'rm -rf "$records"' EXIT
node build-web/node/vorlance-node.js --frames 3600 --autopilot --seed 11 --assets-dir assets \
  --data-dir "$records" >/dev/null 2>&1
made=0
for f in "$records"/replays/match-*.vlr; do
  [ -e "$f" ] || continue
  made=$((made + 1))
  if line=$(./build/app/vorlance --replay "$f" 2>&1) && [[ $line == reproduced:* ]]; then
    echo "web-match-test: the page's record $(basename "$f") replays natively"
  else
    echo "web-match-test: the page's record $(basename "$f") does not replay natively: $line" >&2
    failed=1
  fi
done
if [ "$made" = 0 ]; then
  echo "web-match-test: the page's build wrote no match record" >&2
  failed=1
fi
[ "$failed" = 0 ] || exit 1
