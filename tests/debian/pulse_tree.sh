#!/bin/sh
# A Debian 12 tree with a real PulseAudio (not PipeWire's) to try the sound card
# through ALSA's pulse plugin. Debian's pulseaudio conflicts with pipewire-alsa,
# so it lives in a tree of its own; `make test` does not run this. As root:
#
#   tests/debian/pulse_tree.sh setup [TREE]   debootstrap and install (once)
#   tests/debian/pulse_tree.sh try [TREE]     this checkout built in the tree and
#                                             tried on a real PulseAudio
#   tests/debian/pulse_tree.sh mount [TREE]   proc, sys, dev, dev/pts
#   tests/debian/pulse_tree.sh umount [TREE]
#
# TREE defaults to /work/trees/pulse12. `try` copies the checkout's files to
# /src in the tree, builds the program and the serial tests there, and runs
# tests/debian/sound_try.py (F2 to sound, the first 1.2 s, CPU beside paplay,
# stopped, the server's death) on a 48 kHz and a 44.1 kHz null sink, then the
# sound-server tests with LPTGEN_SOUND_SERVER=pulseaudio on both.
set -eu

what=${1:-}
tree=$(realpath -m "${2:-/work/trees/pulse12}")
checkout=$(cd "$(dirname "$0")/../.." && pwd)
mirror=http://deb.debian.org/debian
packages="pulseaudio pulseaudio-utils libasound2-plugins alsa-utils sox python3
    tmux procps g++ cmake make libgtest-dev libncurses-dev libasound2-dev"

mounted() { grep -q " $(realpath "$tree")/$1 " /proc/mounts; }

mount_tree() {
    for fs in proc sys dev dev/pts; do
        mounted $fs && continue
        case $fs in
            proc) mount -t proc proc "$tree/proc" ;;
            sys) mount -t sysfs sys "$tree/sys" ;;
            dev) mount --bind /dev "$tree/dev" ;;
            dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$tree/dev/pts" ;;
        esac
    done
}

umount_tree() {
    for fs in dev/pts dev sys proc; do
        if mounted $fs; then umount "$tree/$fs"; fi
    done
}

setup() {
    if [ ! -x "$tree/usr/bin/apt-get" ]; then
        mkdir -p "$tree"
        debootstrap --variant=minbase bookworm "$tree" "$mirror"
    fi
    mount_tree
    chroot "$tree" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c \
        "apt-get update -qq && apt-get install -y -qq --no-install-recommends $(echo $packages)"
}

in_tree() { chroot "$tree" /usr/bin/env HOME=/root LANG=C.UTF-8 sh -c "$1"; }

try_checkout() {
    mount_tree
    mkdir -p "$tree/src"
    # The files as they are now, none left of an earlier copy; the build kept.
    find "$tree/src" -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +
    (cd "$checkout" && git ls-files -z | tar --null -T - -cf -) | tar -C "$tree/src" -xf -
    in_tree "cd /src && cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
        cmake --build build -j \${JOBS:-4} --target lptgen test_e2e_serial >/dev/null"
    for rate in 48000 44100; do
        in_tree "cd /src && python3 tests/debian/sound_try.py build/lptgen --sink-rate $rate"
        in_tree "cd /src && LPTGEN_SOUND_SERVER=pulseaudio LPTGEN_TEST_SINK_RATE=$rate \
            build/test_e2e_serial --gtest_filter='SoundServerTest.*'"
    done
}

case $what in
    setup) setup ;;
    try) try_checkout ;;
    mount) mount_tree ;;
    umount) umount_tree ;;
    *) echo "usage: $0 setup|try|mount|umount [TREE]" >&2; exit 2 ;;
esac
