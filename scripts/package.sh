#!/usr/bin/env bash
# Builds the Debian package of Hopolo: a release build with Debian's hardening flags, stripped,
# packed by CPack. Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Debian's flags for packages (stack protector, fortified functions, read-only relocations),
# without debugging information, which the package strips anyway.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get "$1"; }

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release \
    -DHOPOLO_BUILD_TESTS=OFF -DHOPOLO_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build build-package -j "$(nproc)" >/dev/null
rm -f build-package/hopolo_*.deb
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/hopolo_*.deb
