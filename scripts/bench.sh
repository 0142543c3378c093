#!/usr/bin/env bash
# Builds Hopolo for release and measures each operation against the machine's own cost of the
# same file work, at 1,000 to 1,000,000 generated entries; prints the store's table, then the
# windows' (the windows on Qt's offscreen platform). Extra arguments go
# to both benchmark programs (e.g. --entries=1000,10000 or --benchmark_filter=ReadNames).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DHOPOLO_BUILD_TESTS=OFF -DHOPOLO_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target hopolo_bench hopolo_window_bench >/dev/null

# The files go where a user's list lives (see scripts/run.sh), so the disk is the same; never
# into a memory-backed /tmp.
data="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$data"
folder=$(mktemp -d "$data/hopolo-bench.XXXXXX")
trap 'rm -rf "$folder"' EXIT
echo "List files in $folder ($(findmnt -n -o FSTYPE,SOURCE -T "$folder"))"

# Both programs run, and both tables print, even when a bar of the first does not hold.
status=0
build-bench/bench/hopolo_bench "$folder" "$@" || status=$?
echo
build-bench/bench/hopolo_window_bench "$folder" "$@" || status=$?
exit "$status"
