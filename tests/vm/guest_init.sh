#!/bin/busybox sh
# The virtual PC's first process: a bare system with the parallel-port driver,
# then the cases of the boot that lptgen_boot (kernel command line) names, their
# reports on the second serial port; then power-off.
/bin/busybox --install -s /bin
mkdir -p /proc /sys /dev /tmp
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
mount -t tmpfs tmp /tmp
stty -F /dev/ttyS1 raw -echo

# shellcheck source=cases.sh
for cases in /cases*.sh; do . "$cases"; done
if type "modules_${lptgen_boot:-none}" >/dev/null 2>&1; then
    "modules_$lptgen_boot" || echo "loading the port driver failed"
else
    for module in parport parport_pc ppdev; do
        modprobe "$module" || echo "modprobe $module failed"
    done
fi
for port in /proc/sys/dev/parport/parport*; do
    [ -e "$port/base-addr" ] && echo "$port: $(cat "$port/base-addr")"
done
echo "guest ready"
"run_${lptgen_boot:-none}" >/dev/ttyS1 2>&1
echo "guest done" >/dev/ttyS1
poweroff -f
