#!/usr/bin/env bash
# Rewrites every golden match in tests/golden/ from the game in a build tree (default build/).
# Run it only when a change is meant to alter the match, and say why in the commit.
#   golden.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for golden in tests/golden/*.txt; do
  bash tests/golden/match.sh "$build/app/vorlance" "$golden" --update
done
