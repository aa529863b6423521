// The window title: where the output goes, as the operator reads it at a glance.
#pragma once

#include <cstdint>
#include <string>

#include "settings/setting_parsers.h"

// "lptgen: 0x3bc via /dev/parport0", "lptgen: 0x378 recording to signal.wav"...
// address: the port's real data register (0 where the kernel knows none);
// device_path: the ppdev device in use, empty where auto found none.
std::string output_title(const PortChoice& choice, uint16_t address,
                         const std::string& device_path);
