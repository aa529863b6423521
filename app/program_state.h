// The program's state as a fresh process has it, for the tests, the benchmark
// and the fuzzers, which run the program many times in one process.
#pragma once

// Every global record at its initial value (the settings, the pending command,
// the menus, the quit flag, the data port, the environment's record), no LPTGEN_ variable in
// the environment, the keyboard ring empty with no key wait, the cell model
// blank, the signal report empty, and the PC's stand-ins back to their own:
// no device installed, the real tick, no timer-mask hook. An open platform is
// not closed here: close_pc_platform does that.
void reset_program_state();
