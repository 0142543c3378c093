#!/usr/bin/env bash
# Runs the README's test command in a fresh Debian root, as a new user of that release would:
# a minimal debootstrap of RELEASE into ROOT (removed first, should it be there), this clone
# copied in, scripts/test.sh run there in a chroot. Needs root. CI is passed through.
#   fresh-root.sh RELEASE ROOT
set -euo pipefail
release=$1
root=$(realpath -m "$2")
source=$(cd "$(dirname "$0")/.." && pwd)
case $root/ in
"$source"/build*) ;; # left out of the copy below
"$source"/*) echo "A root inside the clone must be a build* folder, which the copy leaves out." >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    echo "A fresh root needs root (debootstrap and chroot)." >&2
    exit 1
fi

# What a run left mounted, should it have been killed before it could clean up.
unmount_all() {
    local point
    while read -r point; do
        umount "$point" 2>/dev/null || umount -l "$point"
    done < <(awk -v root="$root/" 'index($2, root) == 1 { print $2 }' /proc/self/mounts | sort -r)
}
unmount_all
rm -rf --one-file-system "$root"

if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

# Debian's archive as this machine's apt reaches it: its main suite (not -security, -updates).
# The label comes from the archive's Release file, which apt may not have fetched yet.
archive() {
    apt-get indextargets --format '$(LABEL) $(RELEASE) $(REPO_URI)' |
        awk '$1 == "Debian" && $2 !~ /-/ && !found { print $3; found = 1 }'
}
mirror=$(archive)
[ -n "$mirror" ] || { apt-get update -qq && mirror=$(archive); }
if [ -z "$mirror" ]; then
    echo "No Debian archive in this machine's apt sources." >&2
    exit 1
fi

started=$SECONDS
log=$(mktemp)
if ! debootstrap --variant=minbase "$release" "$root" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
# Readable by everyone, like a system's own root: the tests run programs as they would be.
chmod 755 "$root"
echo "Debian $release root made in $((SECONDS - started)) s"

trap unmount_all EXIT
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --make-rslave "$root/sys"
mount --bind /dev "$root/dev"
mount --make-private "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"

mkdir -p "$root/src/hopolo"
tar -C "$source" --exclude='./build*' -cf - . | tar -C "$root/src/hopolo" -xf -

# A clean environment: nothing of this machine's (a compiler launcher, say) reaches the root.
chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin \
    HOME=/root LANG=C.UTF-8 CI="${CI:-}" \
    bash /src/hopolo/scripts/test.sh
