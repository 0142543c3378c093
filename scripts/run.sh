#!/usr/bin/env bash
# Builds Hopolo and starts it on the user's display. The program keeps its list in the folder
# it starts in, so it runs in a folder of its own outside the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DHOPOLO_BUILD_TESTS=OFF
cmake --build build-run -j "$(nproc)" --target hopolo
program="$PWD/build-run/ui/hopolo"

folder="${XDG_DATA_HOME:-$HOME/.local/share}/hopolo"
mkdir -p "$folder"
cd "$folder"
exec "$program"
