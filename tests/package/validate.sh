#!/usr/bin/env bash
# Runs a validator on a file the package installs: passes only when the validator accepts the
# file and has nothing to say about it. Skipped when the validator is not installed (failed in
# CI).
#   validate.sh desktop-entry FILE   desktop-file-validate
#   validate.sh metainfo FILE        appstreamcli validate, offline, failing on infos too
set -uo pipefail
kind=$1 file=$2
case $kind in
desktop-entry)
    tool=desktop-file-validate package=desktop-file-utils
    command=(desktop-file-validate "$file")
    ;;
metainfo)
    tool=appstreamcli package=appstream
    # The maker's page is served over http: that one hint is expected.
    command=(appstreamcli validate --no-net --strict --override=url-not-secure=pedantic "$file")
    ;;
*)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac
. "${0%/*}/missing_tool.sh"
command -v "$tool" >/dev/null || missing_tool "$tool" "$package"

output=$("${command[@]}" 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || exit 1
case $kind in
desktop-entry) [ -z "$output" ] ;;
metainfo) ! grep -qE '^[EWI]: ' <<<"$output" ;;
esac
