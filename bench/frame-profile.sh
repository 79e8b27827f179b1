#!/bin/bash
# Where the match frame goes at one size: perf samples the timed frames of the scale
# benchmark only (its warm-up is left out through perf's control fifo), and each sample
# is put under the first part of the frame its call chain passes through.
#
#   bash bench/frame-profile.sh BOTS [CORE]        e.g. bash bench/frame-profile.sh 4000 14
set -euo pipefail
bots=${1:?how many bots}
core=${2:-2}
bench=${BENCH:-./build/bench/match_scale_bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/ctl"
VL_PERF_CTL="$work/ctl" taskset -c "$core" perf record -q -F 2000 --call-graph=dwarf,16384 \
    --control=fifo:"$work/ctl" -D -1 -o "$work/perf.data" -- \
    "$bench" --bots="$bots" --benchmark_filter=BM_MatchFrame --benchmark_min_time=2 >"$work/bench.txt" 2>&1
perf script -i "$work/perf.data" -F ip,sym,dso 2>/dev/null | python3 -c '
import sys, collections
def has(*keys):
    return lambda syms, dsos: any(k in s for s in syms for k in keys)
# The first rule a sample meets takes it: Box2D inside the placement counts as Box2D.
rules = [
    ("Box2D step (pairs found, overlaps tested)", has("b2World::Step")),
    ("Box2D SetTransform (proxies moved)", has("b2Body::SetTransform")),
    ("contact handlers", has("PhysicsWorldImpl::dispatch")),
    ("Box2D, other calls (boxes set, switched)", lambda s, d: "libbox2d" in d[0] and has("Physics")(s, d)),
    ("engine placement (integrate, fit, place)", has("PhysicsWorldImpl")),
    ("labels", has("NameLabels")),
    ("scoreboard", has("printScores", "lastSortedPositionOf", "prefixBytes", "MatchStats")),
    ("culling (the render pass, headless)", has("RenderWorld", "CullGroup")),
    ("trails", has("Trail", "shrinkTrail")),
    ("piece fence", has("PieceFence")),
    ("steering and bots (queries, routines)", has("AIManager", "Knight", "Brain", "NearestGrid", "BoostPiece",
                                                "Routine", "CollisionManager", "PlayerController")),
    ("the scene pass and the rest", lambda s, d: True),
]
counts, total, frames = collections.Counter(), 0, []
def flush():
    global total
    syms = [f[0] for f in frames]
    if not any(s.startswith("vl::Scene::step") for s in syms): return  # set-up, or a chain cut short
    total += 1
    for name, rule in rules:
        if rule(syms, [f[1] for f in frames]):
            counts[name] += 1
            return
for line in sys.stdin:
    line = line.strip()
    if not line:
        if frames: flush()
        frames = []
        continue
    rest = line.split(None, 1)[-1]
    sym, _, dso = rest.rpartition(" (") if rest.endswith(")") else (rest, "", "")
    frames.append((sym, dso))
if frames: flush()
print(f"{total} samples of the match frame")
for name, _ in rules:
    print(f"{100.0 * counts[name] / max(total, 1):5.1f} %  {name}")
'
grep "BM_MatchFrame/" "$work/bench.txt" || true
