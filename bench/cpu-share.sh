#!/usr/bin/env bash
# The share of one core the game process uses over a stretch of wall time, read from
# /proc/PID/stat (utime + stime, every thread of the process), on the records screen or
# in a match, with the software or the OpenGL renderer, on X (Xvfb when there is no
# display) or SDL's offscreen driver.
#
#   bash bench/cpu-share.sh                       # every case below, one line each
#   bash bench/cpu-share.sh records software x11  # one case
#   SECONDS_MEASURED=40 bash bench/cpu-share.sh match gl x11 off
#
# Arguments: SCREEN (records|match) RENDERER (software|gl) DRIVER (x11|offscreen)
# VSYNC (on|off; on sets SDL_RENDER_VSYNC=1, off keeps the game's default, no vsync).
# Under Xvfb the OpenGL renderer is Mesa's llvmpipe, which rasterises on the CPU: its
# figure is mostly GL's own work, not the game's. The offscreen driver always uses the software renderer.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
game=${VL_GAME:-$here/build/app/vorlance}
seconds=${SECONDS_MEASURED:-20}
warmup=${WARMUP_SECONDS:-5}
size=${VL_SIZE:-1280x720}

[[ -x $game ]] || {
    echo "cpu-share: no $game (build first)" >&2
    exit 1
}

work=$(mktemp -d /tmp/vl-cpu.XXXXXX)
xvfb_pid=
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# One headless match on a data folder closes the how-to-play card for good, so a window
# opened on a copy of it starts on the bare records screen.
"$game" --headless --autopilot --matches 1 --seed 1 --data-dir "$work/seeded" >/dev/null

ensure_display() {
    [[ -n ${DISPLAY:-} ]] && return
    local n
    for n in $(seq 99 140); do
        [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
        Xvfb ":$n" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        for _ in $(seq 50); do
            [[ -e /tmp/.X11-unix/X$n ]] && return
            sleep 0.1
        done
        echo "cpu-share: Xvfb :$n did not start" >&2
        exit 1
    done
    echo "cpu-share: no free display number" >&2
    exit 1
}

ticks() { # utime + stime of PID, in clock ticks
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

measure() { # SCREEN RENDERER DRIVER VSYNC
    local screen=$1 renderer=$2 driver=$3 vsync=$4
    local data="$work/run-$screen-$renderer-$driver-$vsync"
    cp -r "$work/seeded" "$data"
    local args=(--data-dir "$data" --size "$size" ${VL_ASSETS:+--assets "$VL_ASSETS"})
    [[ $screen == match ]] && args+=(--autopilot)
    local envs=()
    [[ $renderer == software ]] && args+=(--software)
    [[ $vsync == on ]] && envs+=(SDL_RENDER_VSYNC=1)
    if [[ $driver == offscreen ]]; then
        envs+=(SDL_VIDEODRIVER=offscreen)
    else
        ensure_display
        envs+=(SDL_VIDEODRIVER=x11)
    fi
    env "${envs[@]}" "$game" "${args[@]}" >"$data/out.txt" 2>&1 &
    local pid=$!
    sleep "$warmup"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "cpu-share: the game stopped early:" >&2
        cat "$data/out.txt" >&2
        exit 1
    fi
    local t0 w0 t1 w1
    t0=$(ticks "$pid")
    w0=$(date +%s.%N)
    sleep "$seconds"
    t1=$(ticks "$pid")
    w1=$(date +%s.%N)
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null || true
    local hz renderer_name
    hz=$(getconf CLK_TCK)
    renderer_name=$(grep -o 'window: renderer [a-z0-9]*' "$data/vorlance.log" 2>/dev/null | head -1 | cut -d' ' -f3)
    # What the window got: the software renderer never asks for vsync, and a GL driver
    # may refuse it (Xvfb's does).
    local got
    got=$(grep -o 'window: [a-z ]*vsync' "$data/vorlance.log" 2>/dev/null | head -1 | sed 's/window: //')
    awk -v t="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" -v s="$screen" -v r="$renderer" \
        -v d="$driver" -v v="$vsync" -v n="${renderer_name:-?}" -v g="${got:-?}" \
        'BEGIN { printf "%-8s %-9s %-10s vsync asked %-4s %5.1f %% of a core  (SDL renderer %s, %s)\n", s, r, d, v, 100 * t / hz / (w1 - w0), n, g }'
}

if (($# > 0)); then
    measure "${1:-records}" "${2:-software}" "${3:-x11}" "${4:-off}"
    exit 0
fi
for screen in records match; do
    measure "$screen" software x11 off
    measure "$screen" gl x11 off
    measure "$screen" gl x11 on
    measure "$screen" software offscreen off
done
