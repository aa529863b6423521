/*
 * Writes each sample code straight to one I/O port from user space. Opening asks the kernel for
 * that single port through the calls table, and on success builds a device whose write call sends
 * the byte through the same table. A refusal comes back as a negative errno value, which is turned
 * into a sentence for the operator, and no device is made.
 */
#include "ports/direct_io_port.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LPTGEN_HAS_PORT_IO 1
#else
#define LPTGEN_HAS_PORT_IO 0
#endif

#include "ports/port_device.h"

namespace {

#if LPTGEN_HAS_PORT_IO
int linux_grant(uint16_t port) {
    // ioperm grants access to the calling thread and to threads it creates afterwards, so the port
    // must be opened before the writing thread starts, or on it.
    return ioperm(port, 1, 1) == 0 ? 0 : -errno;
}
void linux_out(uint16_t port, uint8_t value) {
    outb(value, port);
}
#else
int linux_grant(uint16_t) {
    return -EOPNOTSUPP;  // no I/O space on this machine (ENOSYS is an x86 kernel without it)
}
void linux_out(uint16_t, uint8_t) {}
#endif

// The granted address: the device the seam calls, and its own state.
struct DirectIoPort : PortDevice {
    const DirectIoCalls* calls;
    uint16_t port;
};

void write_sample(const PortDevice& self, uint8_t code) {
    // The downcast holds because this function is installed only in a DirectIoPort.
    const auto& granted = static_cast<const DirectIoPort&>(self);
    granted.calls->out_byte(granted.port, code);
}

void destroy_port(const PortDevice& self) {
    delete &static_cast<const DirectIoPort&>(self);
}

// The active mode is the bracketed word: "none [integrity] confidentiality".
std::string lockdown_mode(const char* file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const size_t open = line.find('[');
    // Without a "[", this search starts at npos and finds nothing, so both tests below catch it; a
    // file that cannot be read gives an empty line and ends there too.
    const size_t close = line.find(']', open);
    if (open == std::string::npos || close == std::string::npos) {
        return "";
    }
    // In the example above the brackets are at 5 and 15, so 9 characters from 6 give "integrity".
    const std::string mode = line.substr(open + 1, close - open - 1);
    return mode == "none" ? "" : mode;
}

std::string grant_failure(uint16_t port, int error_number, const DirectIoCalls& calls) {
    const std::string head = "direct port I/O at " + port_address_text(port);
    if (error_number == EOPNOTSUPP) {
        return "direct port I/O needs an x86 PC";
    }
    if (error_number == ENOSYS) {
        return head +
               " is not available: the kernel was built without I/O port permission support "
               "(use /dev/parportN through ppdev)";
    }
    if (error_number == EPERM) {
        // Lockdown refuses root with EPERM as well, so it is ruled out before the advice to run as
        // root.
        const std::string mode = lockdown_mode(calls.lockdown_file);
        if (!mode.empty()) {
            return head + " is refused: the kernel is locked down (" + mode + ")";
        }
        return head + " needs CAP_SYS_RAWIO (run it as root)";
    }
    return head + " failed: " + std::strerror(error_number);
}

}  // namespace

const DirectIoCalls linux_direct_io_calls = {linux_grant, linux_out,
                                             "/sys/kernel/security/lockdown"};

OwnedPortDevice open_direct_io_port(uint16_t port, const DirectIoCalls& calls, std::string& error) {
    const int status = calls.grant_port(port);
    if (status < 0) {
        error = grant_failure(port, -status, calls);
        return nullptr;
    }
    // The device keeps a pointer to calls, which must therefore outlive it.
    return OwnedPortDevice(new DirectIoPort{{.name = "io",
                                             .write_call = write_sample,
                                             .close_call = nullptr,
                                             .destroy_call = destroy_port},
                                            &calls,
                                            port});
}
