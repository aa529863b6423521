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

// On the normal way out, once the sample loop has ended and the terminal is
// given back: a line for each setting at which the signal was not what the
// screen showed (worst first, at most three) and one for the times it stopped.
void report_signal_timing();

// A device whose write failed on the sample loop's thread: the line is kept for
// report_pc_platform (the first one only), quit_requested is set and the
// keyboard tail moved, so the run and then the main loop end at once.
void fail_port_write(const char* line);

// Where auto looks for parallel ports; tests point it at a fake tree.
void set_parport_proc_root(const char* root);
