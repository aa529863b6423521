// The PC on Linux: the port device chosen by the environment, the tick, the
// run guard. Opened before the screen is touched, closed after it is restored.
#pragma once

#include <cstdint>
#include <string>

// Reads the LPTGEN_ settings once, into environment_settings, opening and
// creating nothing, so that a bad one refuses the run before anything is
// touched, and hands the terminal and the run guard their parts. On failure
// error is one line (without the program's name).
bool check_pc_settings(std::string& error);

// Opens the port device the settings chose for `port` (a wav: recording's file
// is created here). On failure error is one line, as above.
bool open_pc_platform(uint16_t port, std::string& error);

// Where the output goes, for the window title, once the platform is open:
// "lptgen: 0x378 via /dev/parport0", "lptgen: 0x378 recording to signal.wav"...
const char* pc_platform_title();

// Releases the device and finishes a recording, handing what the device says
// at exit to the exit report; safe to call more than once.
void close_pc_platform();

// Around a stop of the job, on the console thread: a run on signal time first
// takes back what it wrote ahead of the device's clock and holds (waited for
// briefly: a batch of writes), so the signal stops where the job does and
// goes on with it; then the run guard pauses.
void pause_pc_platform_for_stop(bool stopping);

struct PortFailureCalls;

// What the platform gives each device to call when it fails. A failed write on
// the sample loop's thread: the line is kept for the exit report (the first
// one only), quit_requested is set and the keyboard tail moved, so the run and
// then the main loop end at once. A failure on the device's own thread asks the
// terminal for the fault exit.
extern const PortFailureCalls pc_port_failure_calls;
