// The run guard: what masking the timer stands for on Linux. While a run is
// guarded the sample loop's thread is pinned to its CPU and raised above
// ordinary work, the program's memory is locked, and the program's other
// threads (keyboard, screen, recording) are raised above the loop so that a
// key still ends a run at once on a one-CPU machine. Whatever the process may
// not do is skipped silently; everything is undone when the guard ends.
#pragma once

// LPTGEN_REALTIME=0 turns the guard off; it is on until told otherwise.
void set_run_guard_enabled(bool enabled);

// Called on the sample loop's thread when a run starts and ends generating.
void start_run_guard();
void end_run_guard();

// True when the kernel throttles real-time threads (the file holds a runtime
// other than -1): a spinning real-time loop would then be stopped for the
// rest of every period, cutting holes in the signal.
bool realtime_is_throttled(const char* runtime_file);
