// A run without a screen (a script, a pipe, a service): no terminal is taken,
// and what the console thread does for a run on the screen is done here: the
// signals that end it and the end of a run of a given length, each ending it
// as Alt-X does, and a device's failure on its own thread.
#pragma once

#include <cstdint>

// Before any other thread starts (the device's), so that every thread leaves
// SIGINT, SIGTERM and SIGHUP to this one.
void block_headless_signals();

// Starts the thread that ends the run: on a signal, on a device's failure, or
// once the device's clock has gone run_for_ns past now (0: never). The loop's
// wait for a key sleeps until a key comes.
void start_headless_run(int64_t run_for_ns);

// Ends the thread; the signal mask is left, as the process is about to end.
void stop_headless_run();

// A device that failed on its own thread ends a run without a screen (nothing
// while none runs).
void end_headless_run_for_fault();
