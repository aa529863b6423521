/*
 * Opens a parallel port through ppdev, claims it and returns a device whose writes each make one
 * ioctl. The open port lives in variables of this file, so one port is served at a time:
 * open_ppdev_port fills them, write_sample uses them and release_port ends their use. The driver
 * is reached through a PpdevCalls table, of which only the address is kept, so it must outlive the
 * device.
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

// Folds errno into the result: a failed open with EACCES gives -EACCES. It must take the call's
// result directly, before another call can change errno.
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

int linux_write_data(int fd, uint8_t code) {
    unsigned char data = code;
    return result_of(ioctl(fd, PPWDATA, &data));
}

const PpdevCalls* calls_in_use = nullptr;
int port_fd = -1;
PortFailureCalls failure_calls = IGNORE_PORT_FAILURES;
std::string port_path;
// Set by the first failed write, so that the failure is reported once and later samples are
// dropped.
bool write_failed = false;

PortInventory inventory_of(const PpdevCalls& calls) {
    return read_port_inventory(calls.system_root, this_process_identity());
}

// The inventory is read only once a call has failed, and only for errors it can help explain.
std::string open_failure(const std::string& path, int error_number, const PpdevCalls& calls) {
    switch (error_number) {
        case EACCES:
        case EPERM:
            return path + ": " + permission_text(inventory_of(calls), path);
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return path + ": " + missing_device_text(inventory_of(calls), path);
        default:
            return path + ": cannot open: " + std::strerror(error_number);
    }
}

std::string claim_failure(const std::string& path, int error_number, const PpdevCalls& calls) {
    // The path opened, but what is behind it does not know ppdev's ioctls.
    if (error_number == ENOTTY || error_number == EINVAL) {
        return path + ": not a ppdev parallel port";
    }
    if (error_number == ENXIO || error_number == EBUSY) {
        return path + ": " + held_port_text(inventory_of(calls), path);
    }
    return path + ": cannot claim the port: " + std::strerror(error_number);
}

void write_sample(uint8_t code) {
    if (write_failed) {
        return;
    }
    const int status = calls_in_use->write_data(port_fd, code);
    if (status < 0) {
        write_failed = true;
        const std::string line =
            port_path + ": writing the data register failed: " + std::strerror(-status);
        // The text lives only until this call returns; a receiver that needs it longer must copy
        // it.
        failure_calls.write_failed(line.c_str());
    }
}

void release_port() {
    // Makes a second close harmless, as port_fd is -1 after the first.
    if (port_fd < 0) {
        return;
    }
    calls_in_use->release(port_fd);
    calls_in_use->close_device(port_fd);
    port_fd = -1;
}

const PortDevice ppdev_device = {"ppdev", write_sample, release_port};

}  // namespace

const PpdevCalls linux_ppdev_calls = {linux_open,    linux_exclusive, linux_claim, linux_write_data,
                                      linux_release, linux_close,     "/"};

const PortDevice* open_ppdev_port(const std::string& path, const PpdevCalls& calls,
                                  const PortFailureCalls& failure, std::string& error) {
    const int fd = calls.open_device(path.c_str());
    if (fd < 0) {
        error = open_failure(path, -fd, calls);
        return nullptr;
    }
    // Exclusive use must be asked for before the claim, because ppdev registers its device on the
    // port at the first claim and applies the flag then.
    int status = calls.make_exclusive(fd);
    if (status >= 0) {
        status = calls.claim(fd);
    }
    if (status < 0) {
        error = claim_failure(path, -status, calls);
        // The claim was not won, so there is nothing to release, only the descriptor to close.
        calls.close_device(fd);
        return nullptr;
    }
    // Set only after every step succeeded: a failed open leaves these variables as they were.
    calls_in_use = &calls;
    failure_calls = failure;
    port_fd = fd;
    port_path = path;
    write_failed = false;
    return &ppdev_device;
}
