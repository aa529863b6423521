# shellcheck shell=sh
# The Linux console boot (tests/vm/console_boot.sh starts it), sourced by the
# guest's init: no port driver, the program on tty1 under console_drive.

modules_console() {
    :
}

# Which console drivers the VTs are on ("(S) VGA+" is the text console), then the checks.
run_console() {
    for driver in /sys/class/vtconsole/vtcon*/name; do
        echo "console driver $(cat "$driver")"
    done
    console_drive /lptgen
}
