#!/bin/sh
# Builds the fuzz targets with clang and runs each one.
#
#   scripts/fuzz.sh            the check ./test makes: each target runs the
#                              corpus kept in fuzz/corpus, then a fixed number
#                              of new inputs from a fixed seed. The same
#                              commit gives the same verdict on any machine,
#                              busy or idle.
#   scripts/fuzz.sh --search   the search for new faults: each target runs
#                              the kept corpus, then random new inputs for
#                              QV_FUZZ_SECONDS (600 by default).
#
# Any finding stops with an error and leaves the input that caused it in
# build-fuzz/findings. It goes into fuzz/corpus/<target> with the fix.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
mode=check
case "${1:-}" in
  "") ;;
  --search) mode=search ;;
  *) echo "usage: $0 [--search]" >&2; exit 2 ;;
esac

# The check's seed, and its inputs per target (the kept corpus included).
seed=1
runs_bridge=20000
runs_cstring=50000
runs_query=10000
runs_import=20000
seconds=${QV_FUZZ_SECONDS:-600}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQV_FUZZ=ON >/dev/null
cmake --build "$build"
mkdir -p "$build/findings"

for target in bridge cstring query import; do
  program="$build/fuzz/fuzz_$target"
  corpus="$root/fuzz/corpus/$target"
  # Findings of an earlier run are not this run's.
  rm -f "$build/findings/$target-"*
  # New inputs worth keeping go to a folder of their own, not to the corpus.
  work=$(mktemp -d)
  log="$build/fuzz-$target.log"
  status=0
  if [ "$mode" = check ]; then
    eval "runs=\$runs_$target"
    echo "== Fuzzing $target: the kept corpus, then new inputs up to $runs in all, seed $seed"
    # The kept inputs in an order of their names alone: a folder's listing
    # order differs from one file system to another.
    list="$build/corpus-$target.list"
    (cd "$corpus" && ls | LC_ALL=C sort | sed "s|^|$corpus/|" | paste -sd, -) >"$list"
    # Left out, as they make the new inputs differ from one run to the
    # next: mutations taken from the operands of comparisons, which hold
    # addresses; and the thread that watches the memory, which disturbs the
    # leak check of the input running meanwhile (a suspected leak runs that
    # input again and shifts every input after it). One allocation is still
    # limited, and leaks are still looked for after each input.
    "$program" -seed="$seed" -runs="$runs" -seed_inputs="@$list" -shuffle=0 -reload=0 \
      -use_cmp=0 -rss_limit_mb=0 -malloc_limit_mb=2048 \
      -max_len=4096 -dict="$root/fuzz/gbk.dict" -artifact_prefix="$build/findings/$target-" \
      -print_final_stats=1 "$work" >"$log" 2>&1 || status=$?
  else
    echo "== Fuzzing $target: the kept corpus, then ${seconds}s of random new inputs"
    "$program" -max_total_time="$seconds" -max_len=4096 -dict="$root/fuzz/gbk.dict" \
      -artifact_prefix="$build/findings/$target-" -print_final_stats=1 "$work" "$corpus" >"$log" 2>&1 || status=$?
  fi
  rm -rf "$work"
  grep -E "^stat::number_of_executed_units|^#[0-9]+[[:space:]]+(INITED|DONE)|ERROR|SUMMARY" "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -40 "$log" >&2
    echo "fuzz_$target found a failing input; see $build/findings" >&2
    exit 1
  fi
done
