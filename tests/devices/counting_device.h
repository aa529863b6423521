// A kind of device that the program does not have, added the way the
// architecture notes say: its file (this and counting_device.cpp) and its row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ports/device_kind.h"

// LPTGEN_PORT=count:NAME, once a test has put the row in the table.
extern const DeviceKind counting_kind;

// What the device saw since it was opened.
struct CountingLog {
    std::vector<uint8_t> codes;
    std::vector<std::string> marks;  // "start NAME", "stop"
    bool closed = false;
};

extern CountingLog counting_log;
