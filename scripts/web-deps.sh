#!/usr/bin/env bash
# Builds the libraries the web build links that Debian ships no WebAssembly
# package for, from Debian's own source packages, with Debian's emscripten:
#   web-deps.sh DIR      (default build-web/deps)
# zlib, libpng, libjpeg-turbo, freetype, SDL2, SDL2_ttf, SDL2_image, Box2D, SQLite.
# Everything lands in DIR/prefix; each library is built once (DIR/stamps), so a
# second run only checks. Nothing is fetched from anywhere but the Debian mirror
# this machine's apt already uses (emscripten's own "ports" are never used).
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(realpath -m "${1:-build-web/deps}")
prefix=$deps/prefix
src=$deps/src
stamps=$deps/stamps
mkdir -p "$prefix/include" "$prefix/lib" "$src" "$stamps" "$deps/build"
jobs=$(nproc)

# Debian's emscripten needs Debian's acorn, which Node.js builds from outside
# Debian (NodeSource) do not look for by themselves.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The libraries look for each other only in the prefix, never in the host's /usr.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig
export PKG_CONFIG_PATH=
export EM_PKG_CONFIG_LIBDIR=$PKG_CONFIG_LIBDIR
export EM_PKG_CONFIG_PATH=
cflags="-O2"

# The Debian source packages: name and the directory apt-get source makes.
packages=(zlib libpng1.6 libjpeg-turbo freetype libsdl2 libsdl2-ttf libsdl2-image box2d sqlite3)

# nlohmann-json is headers only: Debian's package is copied in, so the web
# build finds it in the prefix without looking at the host's /usr/include.
if [ -d /usr/include/nlohmann ] && [ ! -d "$prefix/include/nlohmann" ]; then
  cp -r /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi

all_built=1
for p in "${packages[@]}"; do [ -f "$stamps/$p" ] || all_built=0; done
if [ "$all_built" = 1 ]; then
  echo "web-deps: every library already built in $prefix"
  exit 0
fi

# apt-get source needs deb-src entries, which a machine set up for binary
# packages does not have. They are given to apt-get source through a private
# configuration for these commands only: the machine's own apt sources, lists
# and cache stay untouched.
apt_dir=$deps/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=$(id -un)")
fetch_sources() {
  [ -f "$apt_dir/updated" ] && return
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  : >"$apt_dir/parts/debian-src.sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$f" >>"$apt_dir/parts/debian-src.sources"
    echo >>"$apt_dir/parts/debian-src.sources"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.list"
  fi
  echo "web-deps: adding deb-src entries for Debian's mirrors, for apt-get source only" \
    "(a private apt configuration in $apt_dir; /etc/apt is not changed)"
  apt-get "${apt_opts[@]}" -qq update
  touch "$apt_dir/updated"
}

# Unpacks a source package into $src once (with Debian's patches applied) and
# prints the directory.
unpack() {
  local name=$1 dir
  dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$name-[0-9]*" | head -n1)
  if [ -z "$dir" ]; then
    fetch_sources >&2
    # The release's own version first; a security update the mirror no longer
    # holds falls back to the release suite.
    (cd "$src" && { apt-get "${apt_opts[@]}" -q source "$name" >&2 ||
      apt-get "${apt_opts[@]}" -q source "$name/$(. /etc/os-release && echo "$VERSION_CODENAME")" >&2; })
    dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$name-[0-9]*" | head -n1)
  fi
  [ -n "$dir" ] || { echo "web-deps: no source for $name" >&2; exit 1; }
  echo "$dir"
}

cmake_build() { # name srcdir [cmake options...]
  local name=$1 dir=$2
  shift 2
  emcmake cmake -S "$dir" -B "$deps/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$deps/build/$name" -j "$jobs"
  cmake --install "$deps/build/$name"
}

build() {
  local p=$1 dir
  [ -f "$stamps/$p" ] && return
  echo "web-deps: building $p"
  dir=$(unpack "$p")
  case $p in
  zlib)
    # Its own configure, static only (Debian's tree lacks the files the CMake
    # build of the shared library wants); it builds in its tree, so in a copy.
    rm -rf "$deps/build/zlib" && cp -r "$dir" "$deps/build/zlib"
    (cd "$deps/build/zlib" && CFLAGS="$cflags" emconfigure ./configure --static --prefix="$prefix" >/dev/null &&
      emmake make -j "$jobs" libz.a >/dev/null && emmake make install >/dev/null)
    ;;
  libpng1.6)
    cmake_build libpng "$dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
    ;;
  libjpeg-turbo)
    cmake_build libjpeg "$dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
      -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE \
      -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"
    ;;
  freetype)
    # With zlib of its own it would bring a second copy of zlib's symbols.
    cmake_build freetype "$dir" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
      -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON
    ;;
  libsdl2)
    # No threads: the page has no pthreads, and the game needs none.
    cmake_build sdl2 "$dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
      -DSDL_THREADS=OFF
    ;;
  libsdl2-ttf)
    cmake_build sdl2_ttf "$dir" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_VENDORED=OFF
    ;;
  libsdl2-image)
    # PNG through libpng and JPEG through libjpeg (not the bundled stb_image),
    # which is also what IMG_SavePNG writes with; no other format is read.
    cmake_build sdl2_image "$dir" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
      -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_AVIF=OFF \
      -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_LBM=OFF \
      -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF \
      -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_BMP=ON
    ;;
  box2d)
    cmake_build box2d "$dir" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
    ;;
  sqlite3)
    # The source tree makes its one-file amalgamation with host tools (tclsh,
    # lemon); that file is then compiled for the page on its own. One thread, no
    # extensions loaded from files, and no write-ahead log: its shared-memory index
    # needs shared file mappings the page's file system lacks, and the file lives in
    # memory until it is copied to the browser's storage whole, so a rollback journal
    # costs nothing more (PRAGMA journal_mode=WAL then keeps the journal as it is).
    local b=$deps/build/sqlite3
    mkdir -p "$b"
    (cd "$b" && [ -f Makefile ] || "$dir/configure" --disable-tcl >/dev/null)
    make -C "$b" sqlite3.c sqlite3.h >/dev/null
    emcc $cflags -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_WAL \
      -c "$b/sqlite3.c" -o "$b/sqlite3.o"
    rm -f "$prefix/lib/libsqlite3.a"
    emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
    cp "$b/sqlite3.h" "$dir/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null || cp "$b/sqlite3.h" "$prefix/include/"
    ;;
  esac
  case $p in
  libsdl2-ttf) write_pc SDL2_ttf "$dir" "freetype2" ;;
  libsdl2-image) write_pc SDL2_image "$dir" "libpng16 libjpeg" ;;
  esac
  touch "$stamps/$p"
}

# SDL2_ttf's and SDL2_image's CMake builds write a pkg-config file only for a
# shared library; the game's build finds them through pkg-config, as on Debian.
write_pc() { # name srcdir private-requirements
  local name=$1 version
  version=$(basename "$2" | sed 's/^[a-z0-9-]*-\([0-9][0-9.]*\).*$/\1/') # libsdl2-ttf-2.20.1+dfsg: 2.20.1
  cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name, built for the web by scripts/web-deps.sh
Version: ${version:-0}
Requires: sdl2
Requires.private: $3
Libs: -L\${libdir} -l$name
Cflags: -I\${includedir}/SDL2
PC
}

for p in "${packages[@]}"; do build "$p"; done

echo "web-deps: done, in $prefix"
