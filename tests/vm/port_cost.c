/* The cost of one data-register write in the virtual PC, the mean of many: outb
 * at a port, PPWDATA on /dev/parport0, outb again (vm_drive cost PORT). */
#include "port_cost.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <stdio.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static double seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

enum { COST_WRITES = 50000 };

/* The mean of many outb to port, or 0 if the port is not granted. */
static double outb_cost_us(unsigned short port) {
    if (ioperm(port, 1, 1) != 0) {
        return 0;
    }
    const double start = seconds();
    for (int i = 0; i < COST_WRITES; ++i) {
        outb((unsigned char)i, port);
    }
    return (seconds() - start) * 1e6 / COST_WRITES;
}

/* The mean of many PPWDATA on /dev/parport0, or 0 if it cannot be claimed. */
static double ppwdata_cost_us(void) {
    const int fd = open("/dev/parport0", O_RDWR);
    if (fd < 0 || ioctl(fd, PPCLAIM) != 0) {
        return 0;
    }
    const double start = seconds();
    for (int i = 0; i < COST_WRITES; ++i) {
        unsigned char code = (unsigned char)i;
        ioctl(fd, PPWDATA, &code);
    }
    const double cost = (seconds() - start) * 1e6 / COST_WRITES;
    ioctl(fd, PPRELEASE);
    close(fd);
    return cost;
}

/* outb twice: QEMU's port takes it about ten times slower once ppdev has claimed
 * the port than as the kernel's probe left it. */
void measure_costs(unsigned short port) {
    printf("cost outb %.2f us\n", outb_cost_us(port));
    printf("cost PPWDATA %.2f us\n", ppwdata_cost_us());
    printf("cost outb-after-ppdev %.2f us\n", outb_cost_us(port));
}
