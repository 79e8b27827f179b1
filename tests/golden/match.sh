#!/usr/bin/env bash
# Plays the seeded match a golden file names and compares its summary with the file.
#   match.sh VORLANCE GOLDEN            check: a short diff and exit 1 when the match changed
#   match.sh VORLANCE GOLDEN --update   write the match as it plays now into GOLDEN
# A golden file's first line is the command line after "vorlance"; DATA there stands
# for a fresh data folder. Every line after the comments is the run's standard output.
# The check also replays the run's record (the run is given a data folder if it has none)
# and wants the golden transform hash from it.
set -euo pipefail
game=$1 golden=$2 mode=${3:-check}
read -r -a args < <(head -n 1 "$golden" | sed 's/^# vorlance //')
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for i in "${!args[@]}"; do [ "${args[$i]}" = DATA ] && args[$i]=$data/d; done
[[ " ${args[*]} " == *" --data-dir "* ]] || args+=(--data-dir "$data/d")

rc=0
"$game" "${args[@]}" > "$data/out" 2> "$data/err" || rc=$?
if [ $rc -ne 0 ]; then
  echo "golden: $(basename "$golden"): the run exited with $rc" >&2
  tail -n 5 "$data/err" >&2
  exit 1
fi
if [ "$mode" = --update ]; then
  { grep '^#' "$golden"; cat "$data/out"; } > "$data/new"
  mv "$data/new" "$golden"
  echo "golden: $(basename "$golden") written"
  exit 0
fi
grep -v '^#' "$golden" > "$data/want"
if ! cmp -s "$data/want" "$data/out"; then
  diff -u --label "golden $(basename "$golden")" --label "this build" "$data/want" "$data/out" |
    head -n 40 >&2 || true
  echo "golden: $(basename "$golden"): the seeded match changed. If it was meant to, rewrite the" \
       "file with scripts/golden.sh and say in the commit why the match changed." >&2
  exit 1
fi
want=$(sed -n 's/^transform hash: //p' "$data/want")
replayed=$("$game" --replay "$data/d/replays/run.vlr" 2>&1) || {
  echo "golden: $(basename "$golden"): its record did not replay: $replayed" >&2
  exit 1
}
if [[ "$replayed" != *"transform hash $want"* ]]; then
  echo "golden: $(basename "$golden"): its record replays to another hash: $replayed" >&2
  exit 1
fi
echo "golden: $(basename "$golden") plays as recorded, and its record replays to it"
