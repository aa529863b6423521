// What ends the program's run for reasons of its own rather than a key: its
// length (--for), counted on the device's clock, and, for a run without a
// screen, what the console thread does with one: the ending signals and a
// device's failure on its own thread. Each ends the run as Alt-X does.
#pragma once

#include <cstdint>

// Before any other thread starts (the device's), so that every thread leaves
// SIGINT, SIGTERM and SIGHUP to the ending thread.
void block_ending_signals();

// Starts the thread that ends the run once the device's clock has gone
// run_for_ns past now (0: never) and, with signals, on SIGINT, SIGTERM or
// SIGHUP or a device's failure; then the loop's wait for a key sleeps on the
// keyboard's word, as no terminal is there to wait on.
void start_run_ending(int64_t run_for_ns, bool signals);

// Ends the thread; the signal mask is left, as the process is about to end.
void stop_run_ending();

// A device that failed on its own thread ends a run without a screen (nothing
// while none runs).
void end_run_for_fault();
