#include "output/signal_segments.h"

#include "output/burst_plan.h"
#include "output/frequency.h"
#include "output/pc_ops.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/wave_tables.h"
#include "settings/environment.h"
#include "settings/settings.h"

uint16_t sample_count_of(const FrequencySetting& frequency) {
    return static_cast<uint16_t>(table_sample_counts[size_index_for_range(frequency.freq_range)]);
}

namespace {

bool instrument_on() {
    return environment_settings.instrument;
}

// The level reaches the signal with the instrument alone.
SignalPlays plays_asked() {
    return {generator_settings.waveform, frequency_setting(generator_settings),
            instrument_on() ? generator_settings.level : LEVEL_0DBM};
}

// A new burst of the settings asked for, at t0 or (has_t0 false) at the open
// signal's next sample time or now.
Segment new_burst(bool has_t0, int64_t t0) {
    const SignalPlays plays = plays_asked();
    return {SegmentKind::burst,
            plays,
            false,
            has_t0,
            t0,
            false,
            burst_writes(generator_settings, plays.frequency, sample_count_of(plays.frequency))};
}

}  // namespace

void take_back_written_ahead() {
    if (signal_grid.open && data_port_on_signal_time()) {
        cut_signal_grid(take_back_data_port_writes_after(data_port_signal_now()));
    }
}

int64_t device_now() {
    return data_port_on_signal_time() ? data_port_signal_now() : monotonic_ns();
}

int64_t open_burst_end() {
    const SampleRate rate =
        samples_per_second(signal_grid.frequency, sample_count_of(signal_grid.frequency));
    return grid_time(signal_grid.burst_start, rate, signal_grid.burst_writes - 1);
}

Segment after_burst(int64_t now) {
    const BurstMode mode = burst_mode(generator_settings, true);
    if (mode == BurstMode::one) {
        return {SegmentKind::stop_after_burst, plays_asked(), false, false, 0, false, 0};
    }
    if (mode == BurstMode::repeated) {
        const int64_t repeat_ns = timed_setting_ns(generator_settings.repeat);
        return new_burst(
            true, next_burst_start(signal_grid.burst_start, open_burst_end(), repeat_ns, now));
    }
    const int64_t after = signal_grid.deadlines.next;
    return {SegmentKind::signal, plays_asked(), false, true, after > now ? after : now, false, 0};
}

Segment first_segment() {
    SignalPlays plays = plays_asked();
    const bool instrument = instrument_on();
    if (instrument && signal_grid.open && signal_grid.burst) {
        if (signal_grid.position < signal_grid.burst_writes) {
            plays.waveform = signal_grid.waveform;
            plays.frequency = signal_grid.frequency;
            if (signal_grid.level != plays.level) {
                take_back_written_ahead();  // a level acts at once, the burst going on
            }
            return {SegmentKind::burst, plays, true, false, 0, false, signal_grid.burst_writes};
        }
        return after_burst(device_now());
    }
    const bool continues = grid_plays(signal_grid, plays.waveform, plays.frequency);
    if (burst_mode(generator_settings, instrument) != BurstMode::continuous) {
        take_back_written_ahead();
        return new_burst(false, 0);
    }
    if (!continues) {
        take_back_written_ahead();
    } else if (instrument && signal_grid.level != plays.level) {
        take_back_written_ahead();  // the grid goes on from the first write taken back
    }
    return {SegmentKind::signal, plays, continues, false, 0, instrument, 0};
}

void hold_the_gap(int64_t next_start) {
    if (signal_grid.open && signal_grid.burst && signal_grid.position >= signal_grid.burst_writes) {
        hold_data_port_until(next_start);
    }
}
