#!/usr/bin/env bash
# The browser test of the web page: builds it (scripts/web.sh --build-only), installs
# Debian's Chromium and the test's node packages (web/test, from its lock file), serves
# the page on a free localhost port and drives it on a phone-sized touch screen.
# Screenshots and the measured frame cost land in build-web/web-test/.
# Not part of scripts/test.sh or CI: the library builds from source take too long there.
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
# Port 0: the system picks a free one, which the server prints.
python3 scripts/web-serve.py build-web/web 0 >"$out/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q "http://" "$out/server.log" && break
  sleep 0.1
done
url=$(grep -o "http://[^ ]*" "$out/server.log" | head -n1)
[ -n "$url" ] || { echo "web-test: the server did not start"; cat "$out/server.log"; exit 1; }
VL_WEB_URL=$url VL_WEB_OUT=$(pwd)/$out node web/test/web.test.mjs
