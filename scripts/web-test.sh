#!/usr/bin/env bash
# The browser test of the web page: builds it (scripts/web.sh --build-only), installs
# Debian's Chromium, Node.js and node-ws, and drives the page on a phone-sized touch
# screen (web/test/web.test.mjs, through its own DevTools client web/test/cdp.mjs).
# Screenshots, the load figures and the frame cost land in build-web/web-test/.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
missing=()
for p in chromium nodejs node-ws; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "web-test: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash scripts/web.sh --build-only

# The local cross-promotion service that feeds the page in the test, from the native build.
if [ -z "${VL_PROMO_SERVER:-}" ]; then
  [ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target vorlance-promo-server -j "$(nproc)"
  export VL_PROMO_SERVER=$(pwd)/build/tools/vorlance-promo-server
fi
# The native game, which must replay the page's own records.
if [ -z "${VL_VORLANCE:-}" ]; then
  [ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target vorlance -j "$(nproc)"
  export VL_VORLANCE=$(pwd)/build/app/vorlance
fi

out=build-web/web-test
rm -rf "$out"
mkdir -p "$out"
# The test serves the page itself on 127.0.0.1 (it stops the server for the offline start).
VL_WEB_DIR=$(pwd)/build-web/web VL_WEB_OUT=$(pwd)/$out node web/test/web.test.mjs
