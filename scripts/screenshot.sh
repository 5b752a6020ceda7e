#!/bin/sh
# Takes the picture of the main window that the README shows: builds the
# program, writes a record file of realistic records, starts the program on
# a virtual display with no window manager, opens the file through File Open
# as the operator does (Ctrl+O, the path, Enter) and saves the window.
#
#   scripts/screenshot.sh [picture.png]      (docs/main-window.png by default)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
picture=${1:-$root/docs/main-window.png}
"$root/scripts/deps.sh" xvfb xdotool imagemagick
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON

work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Runs a command until it succeeds, for ten seconds at most.
wait_for() {
  tries=100
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -eq 0 ]; then
      echo "screenshot: gave up waiting for: $*" >&2
      exit 1
    fi
    sleep 0.1
  done
}

records=$work/records.qv
"$root/build-release/bench/generate_records" "$records" 40

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for test -s "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY

# The program's settings and the file dialog's memory go to the scratch
# folder, not to the user's.
mkdir -m 700 "$work/runtime"
(cd "$work" && XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  exec "$root/build-release/app/quorvantel") &
program=$!

visible_window() {
  window=$(xdotool search --onlyvisible --name "$1" | head -n 1)
  [ -n "$window" ]
}
title_names_records() {
  xdotool getwindowname "$main" | grep -qF "$records"
}

wait_for visible_window '^自助供水受理'
main=$window
xdotool windowsize --sync "$main" 1100 560
xdotool windowfocus --sync "$main"
xdotool key ctrl+o
wait_for visible_window '^打开$'
xdotool windowfocus --sync "$window"
xdotool type --delay 10 "$records"
xdotool key Return
# The clock writes the open file's path into the title once a second.
wait_for title_names_records

mkdir -p "$(dirname "$picture")"
import -window "$main" -strip "$picture"
echo "screenshot: $picture"
