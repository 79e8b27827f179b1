#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2> "$report"; then
  grep -o '^[^:]*:[0-9]*' "$report" | sort -u | head -20
  echo "check-format: the places above are not formatted; run: clang-format -i FILE" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
