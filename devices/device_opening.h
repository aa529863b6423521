// Opening the port device that LPTGEN_PORT chose, for the command line's
// address, through its row of the devices' table.
#pragma once

#include <cstdint>
#include <string>

#include "ports/device_kind.h"

// Whether LPTGEN_PORT's value chooses a row; on failure, error is its one line.
bool check_port_setting(std::string& error);

// Checks what can be checked before the screen is touched: io:0xADDR only at an
// address where the kernel lists a port. On failure, error is one line.
bool check_chosen_device(std::string& error);

// Opens the device of environment_settings.port for `port` (a wav: recording's
// file is created here). On failure, error is one line naming the setting and
// the result holds no device.
OpenedDevice open_chosen_device(uint16_t port, const PortFailureCalls& failure, std::string& error);

// The window title for the device just opened.
std::string opened_device_title(const OpenedDevice& opened);
