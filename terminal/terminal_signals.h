// Signals and job control for the terminal front end: the handlers only pass a
// signal on through a pipe; the console thread acts on it here.
#pragma once

namespace tty {

void install_forwarding_handlers();
// Needs the terminal's strings loaded: the crash handler can only copy bytes.
void install_crash_handlers();
void restore_default_handlers();

// Gives the terminal back, runs the exit cleanup, and ends with 128 + the signal.
[[noreturn]] void quit_on_signal(int signal_number);

// Acts on what the quit pipe holds: a quit signal or a fault ends the program
// here; true if the logic has asked presenting to stop.
bool act_on_quit_pipe();

// Acts on the signals the wake pipe holds (Ctrl-Z, fg, a resize).
void drain_wake_pipe();

// The suspend key: the console thread stops the job, as on a SIGTSTP, once it
// is between frames.
void request_suspend();

// After a stop, or fg of a job that bg left running: the terminal taken back
// from the foreground only.
void take_back();

}  // namespace tty
