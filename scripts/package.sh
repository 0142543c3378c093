#!/usr/bin/env bash
# Builds the Debian package of Hopolo: a release build with Debian's hardening flags, stripped,
# packed by CPack. Prints the package's path as its last line.
#   package.sh [BUILD_DIR]   the build folder, build-package unless named (the lintian test's own)
set -euo pipefail
out=$(realpath -m "${1:-$(dirname "$0")/../build-package}")
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Debian's flags for packages (stack protector, fortified functions, read-only relocations),
# without debugging information, which the package strips anyway.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get "$1"; }

cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release \
    -DHOPOLO_BUILD_TESTS=OFF -DHOPOLO_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$out" -j "$(nproc)" >/dev/null
rm -f "$out"/hopolo_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/hopolo_*.deb
