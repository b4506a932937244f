#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers, the
# program's own code instrumented too) in build-fuzz/ and runs each for a while, two at a time.
# Usage: scripts/fuzz.sh [seconds per target, default 600] [target names, default all]
# Each target's corpus grows in build-fuzz/corpus/<target>, starting from fuzz/seeds/<target>;
# crashing inputs land in build-fuzz/artifacts/<target>/, logs in build-fuzz/logs/. One line per
# target goes to build-fuzz/summary.txt; the exit status is 1 when any target crashed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
shift || true
build="$here/build-fuzz"
parallel=2

command -v clang++ >/dev/null || { echo "clang++ is needed (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTUCKIN_BUILD_FUZZ=ON -DTUCKIN_BUILD_TESTS=OFF -DTUCKIN_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined,fuzzer-no-link"
fi

if (($#)); then
  targets=("$@")
else
  targets=()
  for source in "$here"/fuzz/*_fuzzer.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzzer}")
  done
fi
ninja -C "$build" -j"$parallel" "${targets[@]/%/_fuzzer}"

# Undefined behaviour stops the run like a crash, so the input is kept.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/logs"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

run_one() {
  local target="$1"
  local corpus="$build/corpus/$target" artifacts="$build/artifacts/$target/"
  local log="$build/logs/$target.log" scratch status=0 started=$SECONDS
  local seeds=()
  [ -d "$here/fuzz/seeds/$target" ] && seeds=("$here/fuzz/seeds/$target")
  mkdir -p "$corpus" "$artifacts"
  # The targets write only below TMPDIR; each run gets its own, removed afterwards.
  scratch="$(mktemp -d)"
  echo "== $target for ${seconds}s"
  TMPDIR="$scratch" "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  local runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  local crashes=0
  ((status == 0)) || crashes=1
  printf '%s runs=%s seconds=%s crashes=%s\n' "$target" "${runs:-0}" "$((SECONDS - started))" "$crashes" \
    >"$results/$target"
  cat "$results/$target"
}

for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do
    wait -n || true
  done
  run_one "$target" &
done
wait

: >"$build/summary.txt"
failed=0
for target in "${targets[@]}"; do
  line="$(cat "$results/$target" 2>/dev/null || echo "$target runs=0 seconds=0 crashes=1")"
  echo "$line" >>"$build/summary.txt"
  [[ "$line" == *crashes=0 ]] || failed=1
done
echo "== summary (build-fuzz/summary.txt)"
cat "$build/summary.txt"
exit "$failed"
