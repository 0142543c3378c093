#!/usr/bin/env bash
# Runs the sync test (two Syncthing instances on loopback); skipped where syncthing is not
# installed (failed in CI).
#   sync_test.sh SYNC_TEST_PROGRAM
set -euo pipefail
. "${0%/*}/../package/missing_tool.sh"
command -v syncthing >/dev/null || missing_tool syncthing syncthing
exec "$1"
