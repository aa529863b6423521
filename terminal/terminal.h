// The terminal front end: presents the console model on the user's terminal
// (through /dev/tty) and feeds the keyboard ring from what the terminal sends.
#pragma once

#include "console/colour_palette.h"

// Opens the process's terminal and reads its modes, changing nothing on it;
// false if the process has no terminal.
bool open_terminal();

// Takes over the terminal that open_terminal opened.
void start_terminal();

// LPTGEN_COLOURS as read with the other settings; auto until told otherwise.
// Takes effect at start_terminal.
void set_terminal_colour_setting(ColourDepth setting);

// Presents the last model and gives the terminal back exactly as found, each
// with a bounded wait, so a terminal that takes no output cannot hold the
// program. After open_terminal alone it only closes the terminal.
void stop_terminal();

// The window title for the whole run (where the output goes); set before
// start_terminal. The old title comes back with the rest of the terminal.
void set_terminal_title(const char* title);

// Run once, after the terminal is restored, on every way out that does not
// return through main (signals): releases the port, finishes a recording.
// It runs on the console's own thread while the logic's thread may still be
// writing samples.
using TerminalExitCleanup = void (*)();
void set_terminal_exit_cleanup(TerminalExitCleanup cleanup);

// Called on the console thread around a stop of the job (Ctrl-Z, a SIGTSTP):
// true once the terminal is given back, before the job stops; false when it
// runs again. What the program holds of the session's (the autogroup's nice)
// is not left to the shell while the program is stopped.
using TerminalSuspendCall = void (*)(bool stopping);
void set_terminal_suspend_call(TerminalSuspendCall call);

// Presents the model now and returns once the terminal has it (called on the
// logic's thread, e.g. before a run starts generating). Does nothing while the
// terminal is not taken over.
void present_console_now();

// A fault found on another thread (a recording that can no longer be written)
// ends the program at once, whatever the logic is doing: the console thread gives
// the terminal back, runs the exit cleanup, then the report, whose result is the
// exit status. Without a running terminal it does nothing.
using TerminalFaultReport = int (*)();
void set_terminal_fault_report(TerminalFaultReport report);
void request_fault_exit();
