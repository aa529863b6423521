# The port layouts of today's PCs, one boot each (sourced by the guest's init
# after cases.sh, whose drive and play_1k these use). modules_BOOT loads the
# port driver as the boot needs it; without one the init loads all three.
# shellcheck disable=SC2086

# Only a port at 0x3bc, which this parport_pc finds only when told; ppdev
# loaded halfway.
modules_lpt3bc() {
    modprobe parport && modprobe parport_pc io=0x3bc irq=none
}

run_lpt3bc() {
    drive 3bc-auto-no-ppdev mark:40 $TO_MAIN_SCREEN key:F10 end mark:41 -- /lptgen
    drive 3bc-parport0-no-ppdev -e LPTGEN_PORT=/dev/parport0 mark:42 start end mark:43 -- /lptgen
    modprobe ppdev
    drive 3bc-auto mark:44 $TO_MAIN_SCREEN key:F2 settle sleep:300 key:F2 settle \
        key:F10 end mark:45 -- /lptgen
    drive 3bc-arg-2 mark:46 $TO_MAIN_SCREEN key:F2 settle sleep:300 key:F2 settle \
        key:F10 end mark:47 -- /lptgen 2
    play_1k 3bc-parport0 48 49 "-e LPTGEN_PORT=/dev/parport0" /lptgen
    drive 3bc-parport1 -e LPTGEN_PORT=/dev/parport1 mark:50 start end mark:51 -- /lptgen
    play_1k 3bc-io-address 52 53 "-e LPTGEN_PORT=io:0x3bc" /lptgen
    drive 3bc-io-0x80 -e LPTGEN_PORT=io:0x80 mark:54 start end mark:55 -- /lptgen
    play_1k 3bc-io-plain 56 57 "-e LPTGEN_PORT=io" /lptgen
}

# A card's port at a high address, which parport_pc only takes when told.
modules_card() {
    modprobe parport && modprobe parport_pc io=0xd010 irq=none && modprobe ppdev
}

run_card() {
    drive card-auto mark:40 $TO_MAIN_SCREEN key:F2 settle sleep:300 key:F2 settle \
        key:F10 end mark:41 -- /lptgen
    play_1k card-parport0 42 43 "-e LPTGEN_PORT=/dev/parport0" /lptgen
    play_1k card-io-address 44 45 "-e LPTGEN_PORT=io:0xd010" /lptgen
}

# Two ports, numbered against their addresses: 0x278 is parport0, 0x378 parport1.
modules_two() {
    modprobe parport && modprobe parport_pc io=0x278,0x378 irq=none,none && modprobe ppdev
}

# Both data registers hold 0xAA first: the one not chosen must still hold it.
play_1k_on_one() {
    name=$1 first=$2 last=$3
    shift 3
    drive "$name" poke:0x378=0xAA poke:0x278=0xAA mark:"$first" $TO_MAIN_SCREEN key:F2 settle \
        sleep:1000 key:F2 settle mark:"$last" key:F10 end peek:0x378 peek:0x278 -- "$@"
}

run_two() {
    play_1k_on_one two-auto 40 41 /lptgen
    play_1k_on_one two-arg-2 42 43 /lptgen 2
}

# The port on IRQ 5, where QEMU takes milliseconds a data write; first without ppdev.
modules_slow() {
    modprobe parport && modprobe parport_pc
}

run_slow() {
    drive slow-no-ppdev mark:40 start end mark:41 -- /lptgen
    modprobe ppdev
    play_1k slow-write 42 43 "" /lptgen
}
