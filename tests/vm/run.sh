#!/usr/bin/env bash
# make test-vm: the program on Linux's own parallel-port driver (parport_pc, ppdev)
# in a virtual PC, with QEMU's emulated port as the oscilloscope. One guest boots
# for each port layout; QEMU traces every write to the port's registers, and
# lptgen_vm_check holds the trace and the program's output to the cases. A last,
# untraced guest measures what one write costs in the virtual PC.
#   tests/vm/run.sh BUILD
# VM_BOOTS (e.g. "lpt1:0x378") and VM_ONLY (one case's name) narrow a run by hand.
# VM_KEEP_TRACE=1 keeps each boot's trace in build/vm/ after it is checked.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$build/vm
# A guest that has not powered off by then is stuck: the longest takes about 20 s.
BOOT_LIMIT_S=180
# Each traced boot and its ports: ADDRESS[@IRQ], joined by + (IRQ 7 if not given).
BOOTS=${VM_BOOTS:-lpt1:0x378 lpt2:0x278 lpt3bc:0x3bc card:0xd010 two:0x278+0x378 slow:0x378@5 instrument:0x378}

"$here/prepare.sh" "$work" "$build/lptgen"
# Without a working QEMU the test fails, never skips.
if ! qemu-system-x86_64 --version >/dev/null 2>"$work/qemu.err"; then
    echo "vm: QEMU cannot run here: $(cat "$work/qemu.err")" >&2
    exit 1
fi
cmake --build "$build" --target lptgen_vm_check >/dev/null

# The emulator, not the host's KVM: the nested KVM here cannot run a stock kernel,
# and one emulated CPU keeps the guest's clock to a few ppm. The ports are on IRQ 7
# but for the slow boot's: on IRQ 5 this QEMU spends milliseconds on each data write.
boot() {
    local group=$1 ports=$2 out=$work/$1 trace=() devices=() port irq n=0
    for port in ${ports//+/ }; do
        irq=7
        [ "${port#*@}" = "$port" ] || irq=${port#*@}
        devices+=(-chardev "file,id=lpt$n,path=$out.lpt$n"
            -device "isa-parallel,chardev=lpt$n,iobase=${port%@*},irq=$irq")
        n=$((n + 1))
    done
    rm -f "$out".{trace,console,reports,qemu} "$out".lpt*
    printf 'parallel_ioport_write\nserial_write\n' >"$work/events"
    # Every traced write costs the guest time, so the cost boot runs untraced.
    [ "$group" = cost ] || trace=(-trace "events=$work/events,file=$out.trace")
    timeout "$BOOT_LIMIT_S" qemu-system-x86_64 -M pc -accel tcg -cpu max -smp 1 -m 256M \
        -nodefaults -no-reboot -display none -monitor none \
        -kernel "$work/kernel/vmlinux" -initrd "$work/base.cpio.gz" \
        -append "console=ttyS0 quiet clocksource=tsc tsc=reliable panic=-1 \
lptgen_boot=$group lptgen_only=${VM_ONLY:-}" \
        -chardev file,id=console,path="$out.console" -serial chardev:console \
        -chardev file,id=reports,path="$out.reports" -serial chardev:reports \
        "${devices[@]}" "${trace[@]}" -msg timestamp=on 2>"$out.qemu" || {
        echo "vm: the $group guest did not finish: $(cat "$out.qemu")" >&2
        tail -n 20 "$out.console" >&2 2>/dev/null || true
        return 1
    }
}

# Boots the groups named, all at once, then checks each; prints the groups whose
# guest or checks failed.
boot_and_check() {
    local entry group pids=() failed=()
    for entry in "$@"; do
        boot "${entry%%:*}" "${entry##*:}" &
        pids+=($!)
    done
    for entry in "$@"; do
        wait "${pids[0]}" || failed+=("$entry")
        pids=("${pids[@]:1}")
    done
    for entry in "$@"; do
        group=${entry%%:*}
        if [ -e "$work/$group.trace" ] &&
            ! "$build/lptgen_vm_check" "$group" "$work/$group.trace" "$work/$group.reports" >&2; then
            failed+=("$entry")
        fi
        # A trace is about 75 bytes a write: kept only until it is checked.
        [ -n "${VM_KEEP_TRACE:-}" ] || rm -f "$work/$group.trace" "$work/$group".lpt*
    done
    [ "${#failed[@]}" = 0 ] || printf '%s\n' "${failed[@]}" | sort -u
}

status=0
start=$(date +%s)
# shellcheck disable=SC2086
failed=$(boot_and_check $BOOTS)
echo "vm: the traced guests ran in $(($(date +%s) - start)) s"
# Seven emulated PCs share the host: one that stalls misses a timing check that the
# program passes. A guest that fails is booted once more, with only the others
# that failed beside it, and fails the test only if it fails again; a fault of
# the program's repeats.
if [ -n "$failed" ]; then
    echo "vm: booting once more: $(echo $failed)" >&2
    # shellcheck disable=SC2086
    [ -z "$(boot_and_check $failed)" ] || status=1
fi

# Alone, so that no other guest shares the host's time.
if [ -z "${VM_BOOTS:-}" ]; then
    boot cost 0x378 || status=1
    touch "$work/cost.reports"
    costs=$(sed -n 's/^cost \([^ ]*\) \([0-9.]*\) us\r*$/\1 \2 us/p' "$work/cost.reports" |
        paste -sd, - | sed 's/,/, /g')
    if [ -z "$costs" ]; then
        echo "FAIL vm cost: the guest measured nothing" >&2
        status=1
    else
        echo "vm cost: one data-register write in the virtual PC (not on a real port): $costs"
    fi
fi

# The program on the kernel's VGA text console, alone like the cost guest.
if [ -z "${VM_BOOTS:-}" ]; then
    "$here/console_boot.sh" "$work" || status=1
fi

if [ "$status" != 0 ]; then
    echo "vm: FAILED (the guests' consoles and reports are in $work)" >&2
fi
exit "$status"
