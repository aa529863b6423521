#!/bin/sh
# `make test` on a fresh, minimal Debian of a chosen release, as root and as a
# new user whose login shell is /bin/sh: the tree is made with debootstrap from
# the Debian archive (git, make, sudo and nothing else added), proc, sys, dev
# and dev/pts are mounted in it, the branch is cloned into it twice (root's
# and the user's), and each runs `make test` through `su -`, as a login would.
# The user's run comes second: `make test` as root installs what the tests
# need, and a user may not. After each run, any process left in the tree is
# listed. Too slow for CI (minutes for the tree, the build twice); run as root:
#
#     tests/debian/fresh_tree.sh trixie /work/trees/trixie
#
# Settings: BRANCH (the branch to clone, default the checkout's), JOBS (6),
# TESTER (the user's name, tester), MIRROR (http://deb.debian.org/debian).
# A tree already made is used again; only the clones are made afresh. The
# tree is left for the next run; its mounts are not.
set -eu

release=${1:?usage: $0 RELEASE [TREE] (RELEASE: bookworm, trixie, ...)}
tree=${2:-/work/trees/$release}
source=$(cd "$(dirname "$0")/../.." && pwd)
branch=${BRANCH:-$(git -C "$source" rev-parse --abbrev-ref HEAD)}
jobs=${JOBS:-6}
tester=${TESTER:-tester}
mirror=${MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" = 0 ] || { echo "$0: run as root (debootstrap, mount, chroot)" >&2; exit 1; }

if [ ! -e "$tree/etc/debian_version" ]; then
    command -v debootstrap >/dev/null 2>&1 ||
        apt-get -o DPkg::Lock::Timeout=600 install -y -qq debootstrap
    debootstrap --variant=minbase --include=git,make,sudo,ca-certificates \
        "$release" "$tree" "$mirror"
fi

mounted=""
unmount() {
    for point in $mounted; do umount -l "$point" || true; done
}
trap unmount EXIT
mount_once() { # type-or-bind source point
    mountpoint -q "$tree/$3" && return 0
    if [ "$1" = bind ]; then mount --bind "$2" "$tree/$3"; else mount -t "$1" "$2" "$tree/$3"; fi
    mounted="$tree/$3 $mounted"
}
mount_once proc proc proc
mount_once sysfs sys sys
mount_once bind /dev dev
mount_once bind /dev/pts dev/pts
cp /etc/resolv.conf "$tree/etc/resolv.conf"

in_tree() { chroot "$tree" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=xterm "$@"; }
in_tree id "$tester" >/dev/null 2>&1 || in_tree useradd -m -s /bin/sh "$tester"

clone() { # home owner
    rm -rf "$tree/$1/lptgen"
    git clone -q --no-hardlinks -b "$branch" "$source" "$tree/$1/lptgen"
    in_tree chown -R "$2:" "$1/lptgen"
}

# The processes whose root is the tree: what a run left behind.
left_in_tree() {
    real=$(readlink -f "$tree")
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" = "$real" ] || continue
        echo "  $(basename "$proc") $(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null)"
    done
}

run() { # who home
    clone "$2" "$1"
    log="$tree/$2/make-test.log"
    start=$(date +%s)
    status=0
    in_tree su - "$1" -c "cd lptgen && make test JOBS=$jobs" >"$log" 2>&1 || status=$?
    seconds=$(($(date +%s) - start))
    summary=$(grep -E 'tests passed|tests failed out of' "$log" | tail -n 1)
    echo "$release as $1: ${summary:-no test summary (see $log)}; status $status, ${seconds} s"
    grep -E '^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess)' "$log" || true
    left=$(left_in_tree)
    [ -z "$left" ] || printf 'left running in the tree:\n%s\n' "$left"
    [ "$status" = 0 ] && [ -z "$left" ]
}

failed=0
run root /root || failed=1
run "$tester" "/home/$tester" || failed=1
exit $failed
