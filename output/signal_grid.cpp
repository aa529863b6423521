#include "output/signal_grid.h"

#include "output/wave_tables.h"

SignalGrid signal_grid = {};

void start_grid(SampleDeadlines& deadlines, int64_t t0, SampleRate rate, int64_t stall_limit) {
    start_deadlines(deadlines, t0, rate, stall_limit);
    retreat_deadline(deadlines);
}

void retreat_deadline(SampleDeadlines& deadlines) {
    // Borrows one nanosecond as rate units, so carried stays within 0 to rate - 1.
    if (deadlines.carried < deadlines.period_remainder) {
        deadlines.carried += deadlines.rate;
        --deadlines.next;
    }
    deadlines.carried -= deadlines.period_remainder;
    deadlines.next -= deadlines.period_whole;
}

// Whole periods are jumped in one step (a pass may have taken long), the last
// few advanced one by one; the remainder is carried as advance_deadline does.
uint64_t skip_passed_samples(SampleDeadlines& deadlines, uint32_t& sample_offset,
                             uint32_t offset_mask, int64_t now) {
    uint64_t skipped = 0;
    const int64_t behind = now - deadlines.next;
    if (behind > 0) {
        const int64_t jumped = behind / (deadlines.period_whole + 1);
        const int64_t carried = deadlines.carried + jumped * deadlines.period_remainder;
        deadlines.next += jumped * deadlines.period_whole + carried / deadlines.rate;
        deadlines.carried = carried % deadlines.rate;
        sample_offset = static_cast<uint32_t>((sample_offset + 2 * jumped) & offset_mask);
        skipped = static_cast<uint64_t>(jumped);
    }
    while (deadlines.next < now) {
        advance_deadline(deadlines);
        sample_offset = (sample_offset + 2) & offset_mask;
        ++skipped;
    }
    return skipped;
}

uint32_t offset_at_same_phase(uint32_t offset, uint16_t from_count, uint16_t to_count) {
    const uint32_t on_the_port = (offset / 2 + from_count - 1) % from_count;
    return 2 * ((on_the_port * to_count / from_count + 1) % to_count);
}

bool grid_plays(const SignalGrid& grid, int16_t waveform, const FrequencySetting& frequency) {
    return grid.open && grid.waveform == waveform && same_frequency(grid.frequency, frequency);
}

void clear_run_counts(SampleDeadlines& deadlines, int64_t now) {
    deadlines.released = now;
    deadlines.write_least = INT64_MAX;
    deadlines.late = 0;
    deadlines.stops = 0;
    deadlines.stopped_ns = 0;
}

// Back sample by sample to the first whose time is at or after `from`: at
// most a lead's writes.
void cut_signal_grid(int64_t from) {
    SampleDeadlines& deadlines = signal_grid.deadlines;
    if (from >= deadlines.next) {
        return;
    }
    const int16_t size_index = size_index_for_range(signal_grid.frequency.freq_range);
    const auto offset_mask = static_cast<uint32_t>(2 * table_sample_counts[size_index] - 1);
    SampleDeadlines earlier = deadlines;
    retreat_deadline(earlier);
    while (earlier.next >= from && signal_grid.position > 0) {
        deadlines = earlier;
        signal_grid.sample_offset = (signal_grid.sample_offset - 2) & offset_mask;
        --signal_grid.position;
        retreat_deadline(earlier);
    }
    deadlines.next = from;
}

void close_signal_grid() {
    signal_grid.open = false;
    signal_grid.continued = false;
}
