#!/bin/sh
# Builds the program's libraries and the tests that start threads (the
# ctest label "threads") with ThreadSanitizer, and runs those tests. Any
# report (a data race, a lock order that can deadlock, a misused mutex)
# fails its test. Qt's own libraries are built without ThreadSanitizer:
# tests/tsan.supp names them, and nothing else.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-tsan"

# Asserts kept and light debug information, as in the other sanitizer
# build: each report names the file and line of both accesses.
"$root/scripts/build.sh" "$build" -DQV_TSAN=ON -DQV_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"

# CTest runs each test program to list its tests before it runs them: both
# runs need the same environment, so CTest itself is given it.
TSAN_OPTIONS="suppressions='$root/tests/tsan.supp':halt_on_error=1:second_deadlock_stack=1:exitcode=66"
# Qt's threads run GLib's event loop unless told otherwise, and GLib's
# locks, like Qt's, are unseen by ThreadSanitizer; with Qt's own event
# loop, what the threads share is guarded inside Qt alone.
QT_NO_GLIB=1
export TSAN_OPTIONS QT_NO_GLIB

# ThreadSanitizer's runtime stops with "unexpected memory mapping" on
# kernels that place mappings more randomly than it expects (a larger
# vm.mmap_rnd_bits). Without the randomisation the tests run the same
# everywhere; where it cannot be turned off they run as they are.
norandom=""
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom="setarch $(uname -m) -R"
fi
cd "$build" && $norandom ctest --output-on-failure -j "$(nproc)" -L threads
