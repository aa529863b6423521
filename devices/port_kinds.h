// The kinds of the real ports, and of no device at all.
#pragma once

#include "ports/device_kind.h"

extern const DeviceKind automatic_kind;  // auto: the ppdev device of the command line's port
extern const DeviceKind ppdev_kind;      // /dev/parportN
extern const DeviceKind direct_io_kind;  // io, io:0xADDR
extern const DeviceKind nothing_kind;    // none

// Where the ports the kernel knows are read ("/"); tests point it at a fake tree.
void set_port_inventory_root(const char* root);
