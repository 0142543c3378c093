#!/usr/bin/env bash
# Packs a build with CPack, as scripts/package.sh does, and has lintian check the package:
# passes when lintian reports nothing at error or warning level. Exit status 77 (a skipped
# test) when lintian is not installed.
#   lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
if ! command -v lintian >/dev/null; then
    echo "SKIP: lintian is not installed (Debian package lintian)"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null)
deb=$(ls "$out"/hopolo_*.deb)
# --fail-on: the exit status says whether lintian found an error or a warning.
lintian --fail-on error,warning "$deb" 2>&1
