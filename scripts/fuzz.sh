#!/bin/sh
# Builds the fuzz targets with clang and runs each one: first over the
# corpus kept in fuzz/corpus, then on new inputs for a bounded time
# (QV_FUZZ_SECONDS, 60 by default). Any finding stops with an error and
# leaves the input that caused it in build-fuzz/findings.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${QV_FUZZ_SECONDS:-60}
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQV_FUZZ=ON >/dev/null
cmake --build "$build"
mkdir -p "$build/findings"

for target in bridge cstring query; do
  program="$build/fuzz/fuzz_$target"
  corpus="$root/fuzz/corpus/$target"
  echo "== Fuzzing $target: the kept corpus, then ${seconds}s of new inputs"
  log="$build/replay-$target.log"
  if ! "$program" -runs=0 "$corpus" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  tail -1 "$log"
  # Findings of an earlier run are not this run's.
  rm -f "$build/findings/$target-"*
  work=$(mktemp -d)
  log="$build/fuzz-$target.log"
  status=0
  "$program" -max_total_time="$seconds" -max_len=4096 -dict="$root/fuzz/gbk.dict" \
    -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "$work" "$corpus" >"$log" 2>&1 || status=$?
  rm -rf "$work"
  grep -E "^stat::number_of_executed_units|^Done|ERROR|SUMMARY" "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -40 "$log" >&2
    echo "fuzz_$target found a failing input; see $build/findings" >&2
    exit 1
  fi
done
