#!/usr/bin/env bash
# Installs a build into an empty DESTDIR, as the package is made, and checks that it holds
# exactly the files the package must hold: every file named below and nothing else, each icon
# a PNG of its size, the compressed files whole; and that `hopolo` and `hopolo-start` on the
# PATH, started in any folder, open the list in the user's data folder.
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
    usr/lib/hopolo/hopolo
    usr/share/doc/hopolo/README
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

for program in usr/bin/hopolo usr/bin/hopolo-start usr/lib/hopolo/hopolo; do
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

# Each name on the PATH, started in another folder (the home folder, as a terminal opens),
# seeds and shows the list in the data folder and leaves the folder it was started in alone.
home="$root/home" data="$root/data"
for program in hopolo hopolo-start; do
    rm -rf "$home" "$data"
    mkdir -p "$home"
    (cd "$home" && HOME="$home" XDG_DATA_HOME="$data" QT_QPA_PLATFORM=offscreen \
        exec "$root/usr/bin/$program") >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        [ -s "$data/hopolo/dat2.kiv" ] && break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ ! -s "$data/hopolo/dat1.kiv" ] || [ ! -s "$data/hopolo/dat2.kiv" ]; then
        echo "FAIL: $program started in the home folder made no list in \$XDG_DATA_HOME/hopolo"
        status=1
    fi
    if [ -n "$(ls -A "$home")" ]; then
        echo "FAIL: $program started in the home folder wrote there: $(ls -A "$home" | tr '\n' ' ')"
        status=1
    fi
done

[ "$status" -eq 0 ] && echo "${#expected[@]} files, as the package must hold them"
exit "$status"
