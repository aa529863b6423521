// The PC on Linux: the port device chosen by the environment, the tick, the
// run guard. Opened before the screen is touched, closed after it is restored.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the LPTGEN_ settings and opens the port device for data_port. On failure
// writes one line (without the program's name) to error and returns false.
bool open_pc_platform(uint16_t port, char* error, size_t error_size);

// Releases the device and finishes a recording; safe to call more than once.
void close_pc_platform();

// After the terminal is given back: says on standard error what the operator
// must know (no port found, samples lost, a failed write) and gives the exit status.
int report_pc_platform();
