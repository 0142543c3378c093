#!/usr/bin/env bash
# Builds the Debian package of Hopolo: a release build, stripped, packed by CPack. Prints the
# package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release \
    -DHOPOLO_BUILD_TESTS=OFF -DHOPOLO_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j "$(nproc)" >/dev/null
rm -f build-package/hopolo_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build-package/hopolo_*.deb)
echo "$deb"
