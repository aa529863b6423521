// The run guard: what masking the timer stands for on Linux. While a run is
// guarded the sample loop's thread is pinned to its CPU and raised above
// ordinary work (its session's autogroup too, where the kernel groups by
// session), its memory is locked, and the program's other threads (keyboard,
// screen) are raised above the loop so that a key still ends a run at once on
// a one-CPU machine. Whatever the process may not do is skipped silently;
// everything is undone when the guard ends.
#pragma once

struct AutogroupFiles;

// LPTGEN_REALTIME=0 turns the guard off; it is on until told otherwise.
void set_run_guard_enabled(bool enabled);

// Called on the sample loop's thread when a run starts and ends generating.
// The memory the guard locks stays locked from run to run while output is on
// (locking it takes about a millisecond): it is let go when output stops
// (note_output_stopped), on a stop of the job and at exit.
void start_run_guard();
void end_run_guard();

// The run guard's locked memory is unlocked (the next run locks it again).
void release_run_memory();

// Starts the guard only where the installed device takes its writes in real
// time (a real port). A device on signal time (a file, a sound card, none) is
// written ahead of its clock and gains nothing from real-time measures: it runs
// as an ordinary thread, its memory as when stopped.
void start_run_guard_for_port();

// Around a stop of the job, on the console thread: the autogroup's nice is put
// back while the program is stopped (the shell shares the group), and lowered
// again on going on if a run is still guarded; the locked memory is let go
// (the next run locks it again).
void pause_run_guard_for_stop(bool stopping);

// At exit, whatever became of the run: the autogroup's nice outlives the
// process (the group is the session's), so it is put back here too.
void release_run_guard_at_exit();

// Tests point the guard at files of their own; null: the system's.
void set_run_guard_autogroup_files(const AutogroupFiles* files);

// True when the kernel throttles real-time threads (the runtime file holds
// neither -1 nor the whole period of the period file): a spinning real-time
// loop would then be stopped for the rest of every period, cutting holes in
// the signal.
bool realtime_is_throttled(const char* runtime_file, const char* period_file);
