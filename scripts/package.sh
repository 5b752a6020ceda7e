#!/bin/sh
# Builds the Debian package from the optimised build the benchmarks also
# use: build-release/quorvantel_<version>_<architecture>.deb
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
cd "$root/build-release"
cpack -G DEB
