// /dev/parportN through the Linux ppdev driver: claimed exclusively for the
// whole run, each sample written with the data-register ioctl.
#pragma once

#include <cstdint>
#include <string>

#include "ports/port_device.h"

// The few driver calls the device makes, so that tests can stand in for them.
// Each returns 0 (open: a descriptor) on success, or minus the errno value.
struct PpdevCalls {
    int (*open_device)(const char* path);
    int (*make_exclusive)(int fd);            // PPEXCL: no other driver may share the port
    int (*claim)(int fd);                     // PPCLAIM
    int (*write_data)(int fd, uint8_t code);  // PPWDATA
    int (*release)(int fd);                   // PPRELEASE
    void (*close_device)(int fd);
    const char* system_root;  // "/": where the port inventory for the messages is read
};

extern const PpdevCalls linux_ppdev_calls;

// Opens, makes exclusive and claims the port: a device of its own, released
// when it is closed or let go. Null and error set on failure: why, without
// the path, which the line it goes into names.
OwnedPortDevice open_ppdev_port(const std::string& path, const PpdevCalls& calls,
                                const PortFailureCalls& failure, std::string& error);
