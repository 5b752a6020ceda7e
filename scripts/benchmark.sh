#!/bin/sh
# Measures the program on generated record files of 10,000, 100,000,
# 1,000,000 and 10,000,000 records (or the counts given), each beside its
# bare SQLite reference, and prints one table per file; then, with no
# counts given, the server section at 1,000,000 records. Each file is made
# once and kept for the next run.
#
#   scripts/benchmark.sh [count ...]
#   scripts/benchmark.sh server [count]
#
# The server section starts a throw-away PostgreSQL server of its own
# (scripts/pg_test_server.sh), uploads the record file of `count` records
# (default 1,000,000) into a register there and measures the program on
# it, each command beside its bare libpq or psql reference, and its peak
# memory beside the program's with the record file; the server goes
# however the section ends. QV_BUILD_DIR names the build folder (default:
# build-release).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD_DIR:-$root/build-release}
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON
files="$build/records"
mkdir -p "$files"

# The record file of $1 records, made when missing.
record_file() {
  file="$files/records-$1.qv"
  [ -f "$file" ] || "$build/bench/generate_records" "$file" "$1"
}

server_section() {
  record_file "$1"
  server=$(mktemp -d)
  trap '"$root/scripts/pg_test_server.sh" stop "$server"' EXIT
  trap 'exit 1' INT TERM HUP
  "$root/scripts/pg_test_server.sh" start "$server"
  # Five runs, as for the files; the upload and the peak memory are
  # measured first, the window's commands after.
  "$build/bench/server_benchmark" "$file" "$server/uri" 5
  "$root/scripts/pg_test_server.sh" stop "$server"
  trap - EXIT INT TERM HUP
}

if [ "${1:-}" = server ]; then
  server_section "${2:-1000000}"
  exit 0
fi
with_server=false
[ $# -gt 0 ] || { set -- 10000 100000 1000000 10000000; with_server=true; }
for count in "$@"; do
  record_file "$count"
  # Five runs at every size, so that the median holds against the first
  # File Open after the program starts, which has all its memory to find
  # anew, and one run slowed by the machine's other work. From ten million
  # records on, the import takes minutes: it runs once.
  runs="5 5"
  [ "$count" -lt 10000000 ] || runs="5 1"
  # shellcheck disable=SC2086
  "$build/bench/quorvantel_benchmark" "$file" $runs
  echo
done
if $with_server; then
  server_section 1000000
fi
