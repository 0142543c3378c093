#!/usr/bin/env bash
# Installs what building and testing Hopolo needs on Debian 12 or 13, when it is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qt6-base-dev libgl-dev
    # The window tests switch accessibility on as a screen reader does, through Qt's platform layer.
    qt6-base-private-dev
    libgtest-dev libbenchmark-dev
    xdg-utils qt6-translations-l10n
    fonts-dejavu-core fonts-liberation2
    dpkg-dev file
    # The package's own checks: desktop entry, AppStream metainfo, lintian.
    desktop-file-utils appstream lintian
    # The test of one list on two computers: two Syncthing instances, driven through their
    # REST API, whose answers the test reads with nlohmann's JSON.
    syncthing nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root:  apt-get install ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
