#!/bin/sh
# Builds the Debian package from an optimised build of the program:
# build-package/quorvantel_<version>_<architecture>.deb
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build-package" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
cd "$root/build-package"
cpack -G DEB
