#!/bin/sh
# Measures the program on generated record files of 10,000, 100,000,
# 1,000,000 and 10,000,000 records (or the counts given), each beside its
# bare SQLite reference, and prints one table per file. Each file is made
# once and kept for the next run.
#
#   scripts/benchmark.sh [count ...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
files="$root/build-release/records"
mkdir -p "$files"
[ $# -gt 0 ] || set -- 10000 100000 1000000 10000000
for count in "$@"; do
  file="$files/records-$count.qv"
  [ -f "$file" ] || "$root/build-release/bench/generate_records" "$file" "$count"
  # Five runs at every size, so that the median holds against the first
  # File Open after the program starts, which has all its memory to find
  # anew, and one run slowed by the machine's other work. From ten million
  # records on, the import takes minutes: it runs once.
  runs="5 5"
  [ "$count" -lt 10000000 ] || runs="5 1"
  # shellcheck disable=SC2086
  "$root/build-release/bench/quorvantel_benchmark" "$file" $runs
  echo
done
