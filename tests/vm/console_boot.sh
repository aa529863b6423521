#!/usr/bin/env bash
# The program on the kernel's own VGA text console. A guest with a standard VGA
# card boots the distribution's compressed kernel (its real-mode entry leaves the
# text console on the VGA; the plain kernel's PVH entry leaves tty1 on the dummy
# console), and console_drive, inside, types the keys into tty1 and checks what
# /dev/vcsa1 holds after Ctrl-C, Ctrl-\, Ctrl-Z and fg, then the same for the
# program run by a script at the guest's shell (busybox sh).
#   tests/vm/console_boot.sh WORK     (after prepare.sh WORK ...)
set -euo pipefail
work=$1
out=$work/console
# The compressed kernel unpacks itself under emulation: slower than the others.
BOOT_LIMIT_S=300
CHECKS=14

rm -f "$out".{console,reports,qemu}
timeout "$BOOT_LIMIT_S" qemu-system-x86_64 -M pc -accel tcg -cpu max -smp 1 -m 256M \
    -nodefaults -no-reboot -display none -monitor none -vga std \
    -kernel "$work/kernel/vmlinuz" -initrd "$work/base.cpio.gz" \
    -append "console=ttyS0 quiet panic=-1 lptgen_boot=console" \
    -chardev file,id=console,path="$out.console" -serial chardev:console \
    -chardev file,id=reports,path="$out.reports" -serial chardev:reports \
    -msg timestamp=on 2>"$out.qemu" || {
    echo "vm: the console guest did not finish: $(cat "$out.qemu")" >&2
    tail -n 20 "$out.console" >&2 2>/dev/null || true
    exit 1
}
touch "$out.reports"
reports=$(tr -d '\r' <"$out.reports")
passed=$(grep -c '^console PASS' <<<"$reports" || true)
# On the VGA text console, not the dummy one that vcsa would read just as well.
if ! grep -q '^console driver .*VGA' <<<"$reports"; then
    echo "FAIL vm console: tty1 is not on the VGA text console" >&2
    grep '^console driver' <<<"$reports" >&2 || true
    exit 1
fi
if [ "$passed" != "$CHECKS" ] || ! grep -qx 'console done, 0 failed' <<<"$reports"; then
    echo "FAIL vm console: $passed of $CHECKS checks passed on the Linux console" >&2
    grep -v '^console PASS' <<<"$reports" >&2 || true
    exit 1
fi
echo "vm console: the Linux console left clean after Ctrl-C, Ctrl-\\ and Ctrl-Z, redrawn by fg, also in a script's job at the guest's shell ($passed checks)"
