#!/usr/bin/env bash
# The browser test of the web page: builds it (scripts/web.sh --build-only), installs
# Debian's Chromium and the test's node packages (web/test, from its lock file), and
# drives the page on a phone-sized touch screen (web/test/web.test.mjs).
# Screenshots, the load figures and the frame cost land in build-web/web-test/.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
missing=()
for p in chromium nodejs npm; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A Node.js installed from elsewhere brings its own npm.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs/}")
  missing=("${missing[@]/npm/}")
fi
read -r -a missing <<<"${missing[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  echo "web-test: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

bash scripts/web.sh --build-only
(cd web/test && npm ci --no-audit --no-fund --silent)

out=build-web/web-test
rm -rf "$out"
mkdir -p "$out"
# The test serves the page itself on 127.0.0.1 (it stops the server for the offline start).
VL_WEB_DIR=$(pwd)/build-web/web VL_WEB_OUT=$(pwd)/$out node web/test/web.test.mjs
