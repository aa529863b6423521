// Where the signal stands between runs under exact timing: the grid of its
// sample times and the sample due next. A run after a key that changed neither
// the frequency nor the waveform goes on from there, so the signal is a
// function of time: sample floor((t - t0) x rate) mod N, t0 fixed when the
// frequency or the waveform last changed.
#pragma once

#include <cstdint>

#include "output/sample_timing.h"
#include "settings/frequency_setting.h"

struct SignalGrid {
    bool open;         // the last run left the signal going (exact timing, output on)
    bool continued;    // the run now starting goes on with the open signal
    int16_t waveform;  // what the open signal plays
    FrequencySetting frequency;
    SampleDeadlines deadlines;  // next: the time of the sample due next, not yet written
    uint32_t sample_offset;     // that sample's byte offset in the table
};

extern SignalGrid signal_grid;

// A fresh grid whose sample 0 is due at t0.
void start_grid(SampleDeadlines& deadlines, int64_t t0, SampleRate rate, int64_t stall_limit);

// Undoes the last advance_deadline: the deadline before next.
void retreat_deadline(SampleDeadlines& deadlines);

// Moves the grid on past samples whose time came before `now`, the offset with
// them (offset_mask = 2N - 1): a run rejoins the grid, it does not replay it.
void skip_passed_samples(SampleDeadlines& deadlines, uint32_t& sample_offset, uint32_t offset_mask,
                         int64_t now);

// Whether the open signal is the one the settings now ask for.
bool grid_plays(const SignalGrid& grid, int16_t waveform, const FrequencySetting& frequency);

// The per-run counts start afresh on a grid that goes on, and so does the
// port's shortest write, which tells a slow port from a stop: a run before on
// a faster port (another device, the bench's next case) would make every slow
// write look like the loop standing still.
void clear_run_counts(SampleDeadlines& deadlines, int64_t now);

// The open signal's writes from `from` on were taken back: a new signal
// starts there rather than after all that was written ahead.
void cut_signal_grid(int64_t from);

// The next run starts a new signal from sample 0 (output stopped, or a test).
void close_signal_grid();
