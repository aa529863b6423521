// A stop of the job (Ctrl-Z) while a virtual device runs on signal time: the
// loop is up to a lead ahead of the device's clock, so before the job stops
// it takes back what it wrote ahead and waits, and the signal stops where the
// job does, not a lead later. When the job goes on, so does the loop; a stop
// longer than the stall limit starts the deadlines again from the clock.
#pragma once

#include <cstdint>

#include "output/sample_timing.h"

// Another thread's (the console's, as the job stops and goes on): asks the
// loop to hold (true) or lets it go on (false).
void ask_signal_hold(bool hold);
// Whether the loop holds, or runs nothing on signal time that could write
// ahead: the asker stops the job then.
bool signal_hold_settled();

// The loop's thread: a run on signal time begins (true) or ends.
void note_signal_run(bool running);
bool signal_hold_asked();
// The loop's thread, in place of a sleep: the writes due after now are taken
// back, the deadlines moved back to the first of them (back counts the
// samples, which the table goes back over), then it waits while the hold
// lasts. False when a key came meanwhile.
bool hold_signal(SampleDeadlines& deadlines, uint16_t start_watch, uint32_t& back);
