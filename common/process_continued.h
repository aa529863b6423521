// How many times the process went on after a stop (SIGCONT: after Ctrl-Z, or
// after a SIGSTOP, which no handler sees). A device thread that finds a gap on
// the clock tells by it whether the process was stopped, rather than held in
// a call of its device.
#pragma once

#include <cstdint>

// Async-signal-safe: the SIGCONT handler's, and the console thread's once a
// stop of the job it raised has ended.
void note_process_continued();

uint32_t process_continued_count();
