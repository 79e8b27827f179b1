#!/usr/bin/env bash
# The layer check passes on a tree that keeps to the graph and fails, naming the
# file, on each planted upward include.
set -euo pipefail
check=$(cd "$(dirname "$0")/../../scripts" && pwd)/check-layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
git init -q
mkdir -p base fighters match hud app platform/engine
echo '#include "platform/engine/Log.h"' > base/Arena.h
echo '#include "base/Arena.h"' > fighters/Knight.cpp
echo '#include "fighters/Knight.h"' > match/GameManager.cpp
echo '#include "match/GameManager.h"' > hud/KillFeed.cpp
echo '#include "hud/KillFeed.h"' > app/Game.cpp
echo '#include <vector>' > platform/engine/Log.h
bash "$check" --root "$tree" > /dev/null

# The heads-up display sits between the match and the wiring.
for plant in "match/GameManager.cpp hud/KillFeed.h" "hud/KillFeed.cpp app/Game.h"; do
  read -r file header <<< "$plant"
  echo "#include \"$header\"" >> "$file"
  if out=$(bash "$check" --root "$tree" 2>&1); then
    echo "check-layers-test: $file including $header passed the check" >&2
    exit 1
  fi
  grep -q "$file includes $header" <<< "$out"
  sed -i '$d' "$file"
done

echo '#include "match/GameManager.h"' >> fighters/Knight.cpp
if out=$(bash "$check" --root "$tree" 2>&1); then
  echo "check-layers-test: an upward include passed the check" >&2
  exit 1
fi
grep -q 'fighters/Knight.cpp includes match/GameManager.h' <<< "$out"
echo '#include "platform/ui/UI.h"' > platform/engine/Log.h
sed -i '$d' fighters/Knight.cpp
if bash "$check" --root "$tree" > /dev/null 2>&1; then
  echo "check-layers-test: engine including ui passed the check" >&2
  exit 1
fi
echo "check-layers-test: an upward include fails the check"
