// The state the terminal front end's parts share (terminal.cpp, its signals,
// its output and its key reading); nothing outside terminal/ includes it.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "console/key_decoder.h"
#include "console/terminal_description.h"

namespace tty {

inline constexpr char WAKE_BYTE = 0;  // on the wake pipe: the logic asks for a frame
inline constexpr char FAULT_BYTE =
    127;  // on the quit pipe: a fault ends the program (no signal is 127)
inline constexpr char STOP_BYTE = 126;  // on the quit pipe: the logic has quit, presenting ends

// Set before the console thread starts; read by the signal handlers. The
// terminal is non-blocking, so that no write can keep a quit from being seen.
extern int tty_fd;
extern int wake_pipe[2];  // frame requests and the signals that keep the program
extern int quit_pipe[2];  // quit signals, faults and the logic's stop: seen even mid-write
extern termios original_modes;
extern termios program_modes;
// terminal.h's TerminalExitCleanup, TerminalSuspendCall and TerminalFaultReport.
extern void (*exit_cleanup)();
extern void (*suspend_call)(bool stopping);
extern int (*fault_report)();

// The terminal is in the program's modes and shows its screen. Written by the
// console thread (by main once it has ended), read by the crash handler too.
extern std::atomic<bool> terminal_taken;

// Guards what the logic's thread and the console thread share (frames, key waits).
extern std::mutex shared_mutex;

// The console thread only (and the main thread before it starts, after it ends).
extern TerminalStrings strings;
extern KeyDecoder decoder;

int64_t monotonic_ms();
bool in_foreground();

}  // namespace tty
