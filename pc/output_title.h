// The window title: where the output goes, as the operator reads it at a glance.
#pragma once

#include <cstdint>
#include <string>

#include "settings/setting_parsers.h"

// "lptgen: 0x378 via /dev/parport0", "lptgen: 0x378 recording to signal.wav"...
// found_path: the ppdev device that auto found for the port, empty if none.
std::string output_title(const PortChoice& choice, uint16_t port, const std::string& found_path);
