#!/usr/bin/env bash
# Installs what the game needs, checks the formatting, builds it and runs every test: the normal build,
# then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short run of each fuzz target, then a headless match, then the web page in a
# browser (its libraries are built from Debian's sources once, kept in build-web/deps),
# then the page's build playing seeded matches, and making records, as the native one does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

bash scripts/check-format.sh
bash scripts/check-layers.sh

bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=ON -DVL_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

bash scripts/fuzz.sh 15

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
./build/app/vorlance --headless --frames 600 --seed 1 --data-dir "$data"

bash scripts/web-test.sh
bash scripts/web-match-test.sh
