#!/usr/bin/env bash
# Builds the game as a web page with Debian's emscripten and serves it on localhost:
#   bash scripts/web.sh              build, then serve build-web/web on http://127.0.0.1:8080/
#   bash scripts/web.sh --build-only build only (the browser test serves it itself)
# PORT picks another port. The libraries come from Debian's source packages, built
# once into build-web/deps (scripts/web-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
[ "${1:-}" = "--build-only" ] && serve=0

packages=(emscripten dpkg-dev tcl cmake ninja-build pkg-config python3 fonts-dejavu-core nlohmann-json3-dev brotli gzip)
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "web: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's emscripten needs Debian's acorn, which a Node.js from elsewhere does not find.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
bash scripts/web-deps.sh build-web/deps
prefix=$(pwd)/build-web/deps/prefix
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig PKG_CONFIG_PATH=
export EM_PKG_CONFIG_LIBDIR=$PKG_CONFIG_LIBDIR EM_PKG_CONFIG_PATH=

emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=OFF \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >/dev/null
cmake --build build-web -j "$(nproc)"
echo "web: the page is in build-web/web (index.html, vorlance.js, vorlance.wasm, vorlance.data)"

[ "$serve" = 1 ] || exit 0
port=${PORT:-8080}
echo "web: serving on http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 scripts/web-serve.py build-web/web "$port"
