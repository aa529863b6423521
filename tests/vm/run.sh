#!/usr/bin/env bash
# make test-vm: the program on Linux's own parallel-port driver (parport_pc, ppdev)
# in a virtual PC, with QEMU's emulated port as the oscilloscope. One guest boots
# for each port layout; QEMU traces every write to the port's registers, and
# lptgen_vm_check holds the trace and the program's output to the cases.
#   tests/vm/run.sh BUILD
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$build/vm
# A guest that has not powered off by then is stuck: a whole boot takes about a minute.
BOOT_LIMIT_S=180

"$here/prepare.sh" "$work" "$build/lptgen"

# The emulator, not the host's KVM: the nested KVM here cannot run a stock
# kernel, and one emulated CPU keeps the guest's clock to a few ppm.
boot() {
    local group=$1 iobase=$2 irq=$3 out=$work/$1
    rm -f "$out".{trace,console,reports,lpt,qemu}
    printf 'parallel_ioport_write\nserial_write\n' >"$work/events"
    timeout "$BOOT_LIMIT_S" qemu-system-x86_64 -M pc -accel tcg -cpu max -smp 1 -m 256M \
        -nodefaults -no-reboot -display none -monitor none \
        -kernel "$work/kernel/vmlinux" -initrd "$work/base.cpio.gz" \
        -append "console=ttyS0 quiet clocksource=tsc tsc=reliable panic=-1 lptgen_boot=$group \
lptgen_only=${VM_ONLY:-}" \
        -chardev file,id=console,path="$out.console" -serial chardev:console \
        -chardev file,id=reports,path="$out.reports" -serial chardev:reports \
        -chardev file,id=lpt,path="$out.lpt" -device isa-parallel,chardev=lpt,iobase="$iobase",irq="$irq" \
        -trace events="$work/events",file="$out.trace" -msg timestamp=on 2>"$out.qemu"
}

# Without a working QEMU the test fails, never skips.
if ! qemu-system-x86_64 --version >/dev/null 2>"$work/qemu.err"; then
    echo "vm: QEMU cannot run here: $(cat "$work/qemu.err")" >&2
    exit 1
fi

cmake --build "$build" --target lptgen_vm_check >/dev/null

# Each boot and the address of its only port. Both on IRQ 7: on IRQ 5 this QEMU
# spent 24 ms on each data write.
BOOTS=${VM_BOOTS:-lpt1:0x378 lpt2:0x278}
start=$(date +%s)
declare -A guest
for entry in $BOOTS; do
    boot "${entry%%:*}" "${entry##*:}" 7 &
    guest[${entry%%:*}]=$!
done
status=0
for group in "${!guest[@]}"; do
    if ! wait "${guest[$group]}"; then
        echo "vm: the $group guest did not finish: $(cat "$work/$group.qemu")" >&2
        tail -n 20 "$work/$group.console" >&2
        status=1
    fi
done
echo "vm: the guests ran in $(($(date +%s) - start)) s"

for entry in $BOOTS; do
    group=${entry%%:*}
    "$build/lptgen_vm_check" "$group" "$work/$group.trace" "$work/$group.reports" || status=1
    # A trace is about 75 bytes a write: kept only until it is checked.
    rm -f "$work/$group.trace" "$work/$group.lpt"
done
if [ "$status" != 0 ]; then
    echo "vm: FAILED (guest consoles and reports in $work)" >&2
fi
exit "$status"
