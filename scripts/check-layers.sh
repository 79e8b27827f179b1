#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own.
# Each line of the graph: a folder, then every folder it may include (its own is implied).
#   check-layers.sh [--root DIR]   (default: this checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--root" ]; then cd "$2"; fi

graph='
platform/engine
platform/physics  platform/engine
platform/store    platform/engine
platform/render   platform/engine
platform/net      platform/engine
platform/audio    platform/engine
platform/sdk      platform/engine platform/store platform/net
platform/input    platform/engine platform/render
platform/ui       platform/engine platform/render platform/input
base      platform
fighters  base platform
steering  fighters base platform
widgets   base platform
services  base platform
match     steering fighters services base platform
hud       match steering fighters services base platform
app       hud match steering fighters services widgets base platform
server    app hud match steering fighters services widgets base platform
'

# The layer a path belongs to: the longest folder of the graph it lies in.
layer_of() {
  local path=$1 best=""
  while read -r folder _; do
    [ -z "$folder" ] && continue
    if [[ $path == "$folder"/* ]] && [ ${#folder} -gt ${#best} ]; then best=$folder; fi
  done <<< "$graph"
  echo "$best"
}

allowed_for() {
  awk -v f="$1" '$1 == f { $1 = ""; print }' <<< "$graph"
}

failures=0
checked=0
while IFS= read -r file; do
  own=$(layer_of "$file")
  [ -z "$own" ] && continue
  allowed="$own $(allowed_for "$own")"
  while IFS= read -r header; do
    [ -z "$header" ] && continue
    target=$(layer_of "$header")
    [ -z "$target" ] && continue
    ok=0
    for a in $allowed; do
      if [ "$target" = "$a" ] || [[ $target == "$a"/* ]]; then ok=1; break; fi
    done
    if [ $ok -eq 0 ]; then
      echo "$file includes $header: $own may not include $target" >&2
      failures=$((failures + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  checked=$((checked + 1))
done < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp' | grep -v '^tests/\|^bench/')

if [ $failures -gt 0 ]; then
  echo "check-layers: $failures upward includes (graph in scripts/check-layers.sh)" >&2
  exit 1
fi
echo "check-layers: $checked files keep to the layer graph"
