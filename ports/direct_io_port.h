// io: direct port I/O at data_port, as the program did on the PC (x86 only,
// needs CAP_SYS_RAWIO, refused by a locked-down kernel).
#pragma once

#include <cstdint>
#include <string>

#include "ports/port_device.h"

// The two machine operations, so that tests stand in for them.
struct DirectIoCalls {
    // 0, or minus the errno value: EOPNOTSUPP where the machine has no I/O space,
    // ENOSYS where the kernel was built without ioperm.
    int (*grant_port)(uint16_t port);
    void (*out_byte)(uint16_t port, uint8_t value);
    const char* lockdown_file;  // /sys/kernel/security/lockdown
};

extern const DirectIoCalls linux_direct_io_calls;

// Gains access to `port`: a device of its own. Null and error set on failure.
OwnedPortDevice open_direct_io_port(uint16_t port, const DirectIoCalls& calls, std::string& error);
