/*
 * Opens a parallel port through a table of driver calls and returns it as a device whose write,
 * close and destroy calls all work on one heap-allocated PpdevPort. A driver call reports failure
 * as minus the errno value; opening turns that number into a message, for some errors with the
 * help of the port inventory, and writing passes it to the failure callback. The order is open,
 * make exclusive, claim, and on closing release before the descriptor is closed.
 */
#include "ports/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ports/parport_inventory.h"
#include "ports/port_device.h"
#include "ports/port_messages.h"

namespace {

// Reads errno straight after the system call, before another call can change it: an open failing
// with ENOENT (2) gives -2, which open_ppdev_port negates again for the message.
int result_of(int status) {
    return status < 0 ? -errno : status;
}

int linux_open(const char* path) {
    return result_of(open(path, O_RDWR | O_CLOEXEC));
}
int linux_exclusive(int fd) {
    return result_of(ioctl(fd, PPEXCL));
}
int linux_claim(int fd) {
    return result_of(ioctl(fd, PPCLAIM));
}
int linux_release(int fd) {
    return result_of(ioctl(fd, PPRELEASE));
}
void linux_close(int fd) {
    close(fd);
}

// PPWDATA takes the address of the byte, not its value, hence the local copy.
int linux_write_data(int fd, uint8_t code) {
    unsigned char data = code;
    return result_of(ioctl(fd, PPWDATA, &data));
}

// An open port: the device the seam calls, and its own state.
struct PpdevPort : PortDevice {
    PpdevCalls calls;
    int fd;
    PortFailureCalls failure;
    std::string path;
    bool write_failed;
};

// The calls are given the device as the seam holds it, const; the port it
// begins is the one this file made, and its state is written.
PpdevPort& port_of(const PortDevice& self) {
    return const_cast<PpdevPort&>(static_cast<const PpdevPort&>(self));
}

PortInventory inventory_of(const PpdevCalls& calls) {
    return read_port_inventory(calls.system_root, this_process_identity());
}

std::string open_failure(const std::string& path, int error_number, const PpdevCalls& calls) {
    switch (error_number) {
        case EACCES:
        case EPERM:
            return permission_text(inventory_of(calls), path);
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return missing_device_text(inventory_of(calls), path);
        default:
            return std::string("cannot open: ") + std::strerror(error_number);
    }
}

std::string claim_failure(const std::string& path, int error_number, const PpdevCalls& calls) {
    // ENOTTY is what a file without these ioctls answers, for example when the path names a
    // regular file.
    if (error_number == ENOTTY || error_number == EINVAL) {
        return "not a ppdev parallel port";
    }
    if (error_number == ENXIO || error_number == EBUSY) {
        return held_port_text(inventory_of(calls), path);
    }
    return std::string("cannot claim the port: ") + std::strerror(error_number);
}

void write_sample(const PortDevice& self, uint8_t code) {
    PpdevPort& port = port_of(self);
    // After the first failed write later samples are dropped without a driver call, so the failure
    // callback is called once a port.
    if (port.write_failed) {
        return;
    }
    const int status = port.calls.write_data(port.fd, code);
    if (status < 0) {
        port.write_failed = true;
        const std::string line =
            port.path + ": writing the data register failed: " + std::strerror(-status);
        port.failure.write_failed(line.c_str());
    }
}

void release_port(const PortDevice& self) {
    PpdevPort& port = port_of(self);
    // A negative fd marks a port already released, so closing and then destroying it does not
    // close a descriptor number that may since belong to another file.
    if (port.fd < 0) {
        return;
    }
    port.calls.release(port.fd);
    port.calls.close_device(port.fd);
    port.fd = -1;
}

void destroy_port(const PortDevice& self) {
    release_port(self);
    delete &port_of(self);
}

}  // namespace

const PpdevCalls linux_ppdev_calls = {linux_open,    linux_exclusive, linux_claim, linux_write_data,
                                      linux_release, linux_close,     "/"};

OwnedPortDevice open_ppdev_port(const std::string& path, const PpdevCalls& calls,
                                const PortFailureCalls& failure, std::string& error) {
    const int fd = calls.open_device(path.c_str());
    if (fd < 0) {
        error = open_failure(path, -fd, calls);
        return nullptr;
    }
    int status = calls.make_exclusive(fd);
    // PPEXCL has to come before PPCLAIM; if it fails, the claim is skipped and status keeps the
    // first error.
    if (status >= 0) {
        status = calls.claim(fd);
    }
    if (status < 0) {
        error = claim_failure(path, -status, calls);
        // No claim was obtained here, so there is nothing to release, only the descriptor to
        // close.
        calls.close_device(fd);
        return nullptr;
    }
    return OwnedPortDevice(new PpdevPort{{.name = "ppdev",
                                          .write_call = write_sample,
                                          .close_call = release_port,
                                          .destroy_call = destroy_port},
                                         calls,
                                         fd,
                                         failure,
                                         path,
                                         false});
}
