// Where a run stands on its grid under exact timing: the grid it goes on
// with or the new one it starts, and the grid kept for the run after it.
#pragma once

#include <cstdint>

#include "output/sample_timing.h"
#include "output/signal_report.h"
#include "output/signal_segments.h"

uint32_t offset_mask_of(uint16_t sample_count);

// Where a run stands on its grid: the next sample's deadline, its offset in
// the table and its number from the grid's t0.
struct GridPlace {
    SampleDeadlines deadlines;
    uint32_t sample_offset;
    uint64_t position;
    int64_t t0;  // a new grid's sample 0 time
};

// Exact timing: the grid the run plays on, its first sample's time in next. It
// goes on with the open signal if that is the one asked for, else starts a new
// one. A real port rejoins the grid at now: samples whose time passed are
// skipped (a burst's hold is never skipped: the gap must hold sample 0's code);
// a virtual device's first write is where the last run's next was. Gives where
// the run's length counts from: on signal time a stalled grid's old next, so
// that the stop it counts lies inside the run, as its samples do.
int64_t plan_exact_run(const OutputRun& run, const Segment& segment, int64_t now,
                       bool on_signal_time, GridPlace& place);

// The run's grid is kept, next on the sample due next, for the run after it.
void keep_grid(const Segment& segment, const GridPlace& place);
