#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ and runs each for a while:
#   fuzz.sh [SECONDS_EACH]   (default 15)
# Seeds come from fuzz/corpus/<target>; what a run finds new stays in build-fuzz/corpus,
# so a later run starts from there. A crash stops the script and leaves the input that
# caused it in build-fuzz/crashes/ (replay it: build-fuzz/fuzz/fuzz_<target> FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
targets=(scene settings nicknames notification promotion icon record)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVL_FUZZ=ON -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=OFF > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/crashes
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  dict=()
  case $t in scene | settings | notification | promotion) dict=(-dict=fuzz/json.dict) ;; esac
  echo "fuzz: $t for ${seconds} s"
  log="build-fuzz/fuzz-$t.log"
  if ! UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$t-" "${dict[@]}" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" > "$log" 2>&1; then
    tail -40 "$log" >&2
    echo "fuzz: $t failed; the input is in build-fuzz/crashes/, the whole log in $log" >&2
    exit 1
  fi
  grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added)" "$log"
done
echo "fuzz: ${#targets[@]} targets ran ${seconds} s each without a crash"
