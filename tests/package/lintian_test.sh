#!/usr/bin/env bash
# Has lintian check the package as scripts/package.sh makes it (the same script, into a build
# folder of the test's own): passes when lintian reports nothing at error or warning level.
# Skipped when lintian is not installed (failed in CI).
#   lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
. "${0%/*}/missing_tool.sh"
command -v lintian >/dev/null || missing_tool lintian lintian
source=$(cd "$(dirname "$0")/../.." && pwd)
deb=$(bash "$source/scripts/package.sh" "$build/lintian-package" | tail -n 1)
# --fail-on: the exit status says whether lintian found an error or a warning.
lintian --fail-on error,warning "$deb" 2>&1
