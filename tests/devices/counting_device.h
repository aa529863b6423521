// A kind of device that the program does not have, added the way the
// architecture notes say: its file (this and counting_device.cpp) and its row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ports/device_kind.h"

// No word of LPTGEN_PORT chooses it: a test puts it in environment_settings.
inline constexpr PortKind COUNTING_KIND = static_cast<PortKind>(100);

extern const DeviceKind counting_kind;

// What the device saw since it was opened.
struct CountingLog {
    std::vector<uint8_t> codes;
    std::vector<std::string> marks;  // "start NAME", "stop"
    bool closed = false;
};

extern CountingLog counting_log;
