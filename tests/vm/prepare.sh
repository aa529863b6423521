#!/usr/bin/env bash
# Everything the virtual-PC test needs, made once and kept in WORK (normally
# build/vm): the packages, the distribution's own kernel with its parallel-port
# modules, the driver, and the initramfs the guests boot from.
#   tests/vm/prepare.sh WORK PROGRAM
set -euo pipefail
work=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq "$@"
}

# What the test runs: QEMU, the static busybox the guests are made of, the tools
# that unpack the kernel and its modules, and a C compiler for the driver.
PACKAGES="qemu-system-x86 busybox-static cpio kmod xz-utils binutils gcc libc6-dev"

install_packages() {
    local missing="" pkg
    for pkg in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' ||
            missing="$missing $pkg"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "vm: missing packages; install them with: sudo apt-get install$missing" >&2
        exit 1
    fi
    echo "vm: installing$missing"
    apt update
    # shellcheck disable=SC2086
    apt install -y $missing
}

# The image the kernel metapackage points at, e.g. linux-image-6.1.0-59-amd64.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n 1
}

# The compressed kernel's xz stream, unpacked: QEMU starts a plain ELF kernel at
# its PVH entry, which under emulation saves seconds of self-decompression.
unpack_vmlinux() {
    local vmlinuz=$1 out=$2 offset
    offset=$(LC_ALL=C grep -aobP '\xfd7zXZ\x00' "$vmlinuz" | head -n 1 | cut -d: -f1)
    [ -n "$offset" ] || { echo "vm: no xz stream in $vmlinuz" >&2; exit 1; }
    # xz complains of the data after the stream; the check is that the ELF is whole.
    tail -c +$((offset + 1)) "$vmlinuz" | xz -dc >"$out" 2>/dev/null || true
    local need=0 type offset rest filesz
    while read -r type offset _ _ filesz rest; do
        [ "$type" = LOAD ] && [ $((offset + filesz)) -gt "$need" ] && need=$((offset + filesz))
    done < <(readelf -lW "$out")
    if [ "$need" -eq 0 ] || [ "$(stat -c %s "$out")" -lt "$need" ]; then
        echo "vm: $vmlinuz did not unpack to a whole kernel" >&2
        exit 1
    fi
}

# The kernel and the parallel-port modules with what they depend on. apt-get
# download checks the package against the archive's signed Release file.
prepare_kernel() {
    local package version kernel
    package=$(kernel_package)
    if [ -z "$package" ]; then
        apt update
        package=$(kernel_package)
    fi
    [ -n "$package" ] || { echo "vm: apt knows no linux-image-amd64" >&2; exit 1; }
    version=${package#linux-image-}
    kernel=$work/kernel-$version
    # The compressed kernel too (vmlinuz): the console boot needs its real-mode entry.
    if [ ! -e "$kernel/ready" ] || [ ! -e "$kernel/vmlinuz" ]; then
        rm -rf "$kernel" "$work"/kernel-* "$work/download"
        mkdir -p "$work/download" "$kernel"
        (cd "$work/download" && apt -o APT::Sandbox::User=root download "$package")
        dpkg-deb -x "$work/download/${package}"_*.deb "$work/download/tree"
        local tree=$work/download/tree
        depmod -b "$tree" "$version"
        unpack_vmlinux "$tree/boot/vmlinuz-$version" "$kernel/vmlinux"
        cp "$tree/boot/vmlinuz-$version" "$kernel/vmlinuz"
        local modules=lib/modules/$version
        mkdir -p "$kernel/$modules"
        grep -E '^kernel/drivers/(parport/parport|parport/parport_pc|char/ppdev|char/lp)\.ko' \
            "$tree/$modules/modules.dep" >"$kernel/$modules/modules.dep"
        for file in $(tr -d ':' <"$kernel/$modules/modules.dep" | tr ' ' '\n' | sort -u); do
            mkdir -p "$kernel/$modules/$(dirname "$file")"
            cp "$tree/$modules/$file" "$kernel/$modules/$file"
        done
        rm -rf "$work/download"
        echo "$version" >"$kernel/ready"
    fi
    ln -sfn "kernel-$version" "$work/kernel"
}

build_driver() {
    gcc -static -O2 -Wall -Wextra -Werror -o "$work/vm_drive" "$here/vm_drive.c" "$here/port_cost.c"
    gcc -static -O2 -Wall -Wextra -Werror -o "$work/console_drive" "$here/console_drive.c"
}

# The guests' root: busybox, the program with the libraries it loads, a terminfo
# entry, the driver and the modules. Remade whenever one of them is newer.
build_initramfs() {
    local image=$work/base.cpio.gz root=$work/root
    if [ -e "$image" ] && [ -z "$(find "$program" "$here" "$work/vm_drive" "$work/kernel/" \
        -newer "$image" -print -quit)" ]; then
        return 0
    fi
    rm -rf "$root"
    mkdir -p "$root"/{bin,etc,lib,lib64,usr/share/terminfo/x}
    cp /bin/busybox "$root/bin/busybox"
    cp "$program" "$root/lptgen"
    cp "$work/vm_drive" "$root/bin/vm_drive"
    cp "$here/guest_init.sh" "$root/init"
    cp "$here"/cases*.sh "$root/"
    for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
        mkdir -p "$root$(dirname "$lib")"
        cp -L "$lib" "$root$lib"
    done
    cp -L "$(find /usr/share/terminfo /lib/terminfo /usr/lib/terminfo -name xterm -path '*/x/*' \
        2>/dev/null | head -n 1)" "$root/usr/share/terminfo/x/xterm"
    # The Linux console boot: its driver and the console's own description.
    cp "$work/console_drive" "$root/bin/console_drive"
    mkdir -p "$root/usr/share/terminfo/l"
    cp -L "$(find /usr/share/terminfo /lib/terminfo /usr/lib/terminfo -name linux -path '*/l/*' \
        2>/dev/null | head -n 1)" "$root/usr/share/terminfo/l/linux"
    cp -a "$work/kernel/lib/modules" "$root/lib/"
    printf 'root:x:0:0::/:/bin/sh\nuser:x:1000:1000::/tmp:/bin/sh\n' >"$root/etc/passwd"
    printf 'root:x:0:\nlp:x:7:\nuser:x:1000:\n' >"$root/etc/group"
    (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$image.tmp"
    mv "$image.tmp" "$image"
}

install_packages
prepare_kernel
build_driver
build_initramfs
