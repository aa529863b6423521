# The instrument on the real driver (sourced by the guest's init after cases.sh,
# whose drive this uses): a level, and repeated bursts at a level, started from
# the command line without a screen, so that nothing but the signal takes the
# guest's one CPU. The times are the burst and repeat menus' own (0.1 s steps).
# shellcheck disable=SC2086

ON_PARPORT0="-e LPTGEN_PORT=/dev/parport0"

run_instrument() {
    drive level-10dbm $ON_PARPORT0 -e LPTGEN_INSTRUMENT=1 mark:40 start end mark:41 -- \
        /lptgen --no-screen --level -10 --for 1s
    # Its --for ends in the hold after the fifth burst: sample 0's code stays.
    drive repeat-20dbm $ON_PARPORT0 mark:42 start end mark:43 peek:0x378 -- \
        /lptgen --no-screen --instrument --level -20 --mode repeat --burst 0.1 --repeat 0.2 --for 1s
}
