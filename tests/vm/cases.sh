# The cases each boot runs, sourced by the guest's init; lptgen_boot on the kernel
# command line names the boot. Each vm_drive run reports one case, and its marks
# cut the port's trace into the phases that tests/vm/trace_check.cpp checks: the
# numbers only have to be unique within a boot.
# The step lists are split on purpose: busybox sh has no arrays.
# shellcheck disable=SC2086

# drive NAME ...: vm_drive, unless lptgen_only (kernel command line) names another case.
drive() {
    [ -z "${lptgen_only:-}" ] || [ "$lptgen_only" = "$1" ] || return 0
    vm_drive "$@"
}

USER_IDS="-u 1000 -g 1000"
TO_MAIN_SCREEN="start settle key:a settle"

# play_1k NAME FIRST LAST OPTIONS PROGRAM ARG...: one second of the 1.00 kHz sine
# between marks FIRST and LAST, then quits.
play_1k() {
    name=$1 first=$2 last=$3 options=$4
    shift 4
    drive "$name" $options mark:"$first" $TO_MAIN_SCREEN key:F2 settle sleep:1000 \
        key:F2 settle mark:"$last" key:F10 end -- "$@"
}

run_lpt1() {
    drive auto-unset mark:40 $TO_MAIN_SCREEN key:F2 settle sleep:1000 key:F2 settle \
        mark:41 sleep:300 mark:42 key:F10 end mark:43 peek:0x378 -- /lptgen
    play_1k auto 44 45 "-e LPTGEN_PORT=auto" /lptgen
    drive arg-2-no-port mark:46 $TO_MAIN_SCREEN key:F2 settle sleep:300 key:F2 settle \
        key:F10 end mark:47 -- /lptgen 2
    play_1k parport0 48 49 "-e LPTGEN_PORT=/dev/parport0" /lptgen
    play_1k io 50 51 "-e LPTGEN_PORT=io" /lptgen
    drive io-user $USER_IDS -e LPTGEN_PORT=io mark:52 start end mark:53 -- /lptgen

    # devtmpfs makes the node root's alone; udev would give it to the lp group.
    drive user-not-in-lp $USER_IDS mark:54 start end mark:55 -- /lptgen
    chgrp lp /dev/parport0
    chmod 660 /dev/parport0
    play_1k user-in-lp 56 57 "$USER_IDS -G 7" /lptgen

    # The frequency menu, up twice to 2.00 kHz, the x10 kHz range: 20.0 kHz; F10
    # back to the main menu, F10 to quit.
    drive 20khz-parport0 -e LPTGEN_PORT=/dev/parport0 $TO_MAIN_SCREEN key:F3 settle \
        key:F3 settle key:F3 settle key:F8 settle mark:58 key:F2 settle sleep:1000 key:F2 settle \
        mark:59 key:F10 settle key:F10 end -- /lptgen

    rm -f /tmp/held /tmp/second-done
    drive holder mark:60 start settle touch:/tmp/held until:/tmp/second-done key:a settle \
        key:F10 end mark:61 -- /lptgen >/tmp/holder.report &
    while [ ! -e /tmp/held ]; do sleep 0.1; done
    drive second-program mark:62 start end mark:63 -- /lptgen
    touch /tmp/second-done
    wait
    cat /tmp/holder.report

    modprobe lp
    drive lp-holds-port mark:64 start end mark:65 -- /lptgen
}

run_lpt2() {
    play_1k arg-2-auto 40 41 "" /lptgen 2
}

# Untraced: what a write costs in the virtual PC itself.
run_cost() {
    vm_drive cost 0x378
}
