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
    // The instrument: the level the signal plays, and the sample due next
    // counted from the grid's t0.
    int16_t level;
    uint64_t position;
    // A burst: the signal is burst_writes writes from burst_start, the grid's
    // t0 (the last the hold, sample 0's code), then the gap after them.
    bool burst;
    int64_t burst_start;
    uint64_t burst_writes;
};

extern SignalGrid signal_grid;

// A fresh grid whose sample 0 is due at t0.
void start_grid(SampleDeadlines& deadlines, int64_t t0, SampleRate rate, int64_t stall_limit);

// Undoes the last advance_deadline: the deadline before next.
void retreat_deadline(SampleDeadlines& deadlines);

// Moves the grid on past samples whose time came before `now`, the offset with
// them (offset_mask = 2N - 1): a run rejoins the grid, it does not replay it.
// Gives the samples skipped.
uint64_t skip_passed_samples(SampleDeadlines& deadlines, uint32_t& sample_offset,
                             uint32_t offset_mask, int64_t now);

// A new frequency or waveform goes on at the phase the signal had: offset is
// the sample due next in a table of from_count samples, so the one before it
// is on the port; the new table (to_count samples, both powers of two) goes on
// one of its own steps after that sample's fraction of the period, rounded
// down. In the same table that is the sample due next; in a finer one the jump
// is a step of the new table, not of the coarser old one.
uint32_t offset_at_same_phase(uint32_t offset, uint16_t from_count, uint16_t to_count);

// Whether the open signal is the one the settings now ask for.
bool grid_plays(const SignalGrid& grid, int16_t waveform, const FrequencySetting& frequency);

// The per-run counts start afresh on a grid that goes on, and so does the
// port's shortest write, which tells a slow port from a stop: a run before on
// a faster port (another device, the bench's next case) would make every slow
// write look like the loop standing still.
void clear_run_counts(SampleDeadlines& deadlines, int64_t now);

// The open signal's writes from `from` on were taken back: a new signal
// starts there rather than after all that was written ahead. The offset and
// the position go back to the first sample taken back, so the phase there is known.
void cut_signal_grid(int64_t from);

// The next run starts a new signal from sample 0 (output stopped, or a test).
void close_signal_grid();
