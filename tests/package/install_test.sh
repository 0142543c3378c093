#!/usr/bin/env bash
# Installs a build into an empty DESTDIR, as the package is made, and checks that it holds
# exactly the files the package must hold: every file named below and nothing else, each icon
# a PNG of its size, the compressed files whole.
#   install_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

sizes=(16 22 24 32 48 64 128 256)
expected=(
    usr/bin/hopolo
    usr/bin/hopolo-start
    "usr/share/applications/$id.desktop"
    "usr/share/metainfo/$id.metainfo.xml"
    usr/share/doc/hopolo/copyright
    usr/share/doc/hopolo/changelog.gz
    usr/share/man/man1/hopolo.1.gz
    usr/share/man/man1/hopolo-start.1.gz
    usr/share/man/de/man1/hopolo.1.gz
    usr/share/man/de/man1/hopolo-start.1.gz
)
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done

status=0
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) \
             <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort); then
    echo "FAIL: the installed files differ from the package's list (- missing, + extra)"
    status=1
fi

for program in usr/bin/hopolo usr/bin/hopolo-start; do
    if [ ! -x "$root/$program" ]; then
        echo "FAIL: $program is not executable"
        status=1
    fi
done

# A PNG's width and height: the first two fields of its IHDR chunk, big-endian, at byte 16.
for size in "${sizes[@]}"; do
    icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || continue
    signature=$(od -An -tx1 -N8 "$icon" | tr -d ' \n')
    read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$icon")
    if [ "$signature" != 89504e470d0a1a0a ] || [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
        echo "FAIL: ${size}x${size} icon is ${width:-?}x${height:-?} (signature $signature)"
        status=1
    fi
done

for gz in usr/share/doc/hopolo/changelog.gz usr/share/man/man1/hopolo.1.gz \
          usr/share/man/man1/hopolo-start.1.gz usr/share/man/de/man1/hopolo.1.gz \
          usr/share/man/de/man1/hopolo-start.1.gz; do
    if [ -f "$root/$gz" ] && ! gzip -t "$root/$gz"; then
        echo "FAIL: $gz is not whole"
        status=1
    fi
done

[ "$status" -eq 0 ] && echo "${#expected[@]} files, as the package must hold them"
exit "$status"
