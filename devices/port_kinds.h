// The kinds of the real ports, and of no device at all.
#pragma once

#include <cstdint>
#include <string>

#include "ports/device_kind.h"

extern const DeviceKind automatic_kind;  // auto: the ppdev device of the command line's port
extern const DeviceKind ppdev_kind;      // /dev/parportN
extern const DeviceKind direct_io_kind;  // io, io:0xADDR
extern const DeviceKind nothing_kind;    // none

// io's argument, "0x3bc": 0x, then one to four hexadecimal digits; 0 for
// anything else (0 is no port), and for plain io, which writes at the command
// line's address.
uint16_t io_address_of(const std::string& argument);

// Where the ports the kernel knows are read ("/"); tests point it at a fake tree.
void set_port_inventory_root(const char* root);
