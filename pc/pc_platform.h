// The PC on Linux: the port device chosen by the environment, the tick, the
// run guard. Opened before the screen is touched, closed after it is restored.
#pragma once

#include <cstdint>
#include <string>

// Reads the LPTGEN_ settings only, opening and creating nothing, so that a bad
// one refuses the run before anything is touched. On failure error is one line
// (without the program's name).
bool check_pc_settings(std::string& error);

// Reads the LPTGEN_ settings and opens the port device for data_port (a wav:
// recording's file is created here). On failure error is one line, as above.
bool open_pc_platform(uint16_t port, std::string& error);

// Where the output goes, for the window title, once the platform is open:
// "lptgen: 0x378 via /dev/parport0", "lptgen: 0x378 recording to signal.wav"...
const char* pc_platform_title();

// Releases the device and finishes a recording; safe to call more than once.
void close_pc_platform();

// After the terminal is given back: says on standard error what the operator
// must know (no port found, samples lost, a failed write) and gives the exit status.
int report_pc_platform();

// On the normal way out, once the sample loop has ended and the terminal is
// given back: a line for each setting at which the signal was not what the
// screen showed (worst first, at most three) and one for the times it stopped.
void report_signal_timing();

struct PortFailureCalls;

// What the platform gives each device to call when it fails. A failed write on
// the sample loop's thread: the line is kept for report_pc_platform (the first
// one only), quit_requested is set and the keyboard tail moved, so the run and
// then the main loop end at once. A failure on the device's own thread asks the
// terminal for the fault exit.
extern const PortFailureCalls pc_port_failure_calls;

// Where auto looks for parallel ports; tests point it at a fake tree.
void set_parport_proc_root(const char* root);
