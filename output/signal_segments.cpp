#include "output/signal_segments.h"

#include "common/globals.h"
#include "output/burst_plan.h"
#include "output/frequency.h"
#include "output/pc_ops.h"
#include "output/sample_timing.h"
#include "output/signal_grid.h"
#include "output/signal_level.h"
#include "output/wave_tables.h"
#include "settings/environment.h"
#include "settings/settings.h"

uint16_t sample_count_of(const FrequencySetting& frequency) {
    return static_cast<uint16_t>(table_sample_counts[size_index_for_range(frequency.freq_range)]);
}

namespace {

constexpr int16_t NO_TRIGGER_HOLD = -1;
// A hold with no end of its own: only a take-back or the run after ends it.
constexpr int64_t HELD_UNTIL_TAKEN_BACK = INT64_MAX;

// Armed for a trigger: the code the port holds, sample 0's of the burst asked for.
int16_t trigger_hold = NO_TRIGGER_HOLD;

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

namespace {

// A burst has played all its writes and the port holds its last, sample 0's code.
bool in_burst_gap() {
    return signal_grid.open && signal_grid.burst &&
           signal_grid.position >= signal_grid.burst_writes;
}

}  // namespace

void hold_the_gap(int64_t next_start) {
    if (in_burst_gap()) {
        hold_data_port_until(next_start);
    }
}

namespace {

uint8_t first_code_of(const SignalPlays& plays) {
    const int16_t size_index = size_index_for_range(plays.frequency.freq_range);
    return first_code_at_level(wave_tables[plays.waveform][size_index], plays.level);
}

// The code the port holds where it is known: the hold for a trigger, or a
// burst's hold in its gap (its last write, sample 0's code at its level).
int16_t code_held() {
    if (trigger_hold != NO_TRIGGER_HOLD) {
        return trigger_hold;
    }
    if (in_burst_gap()) {
        return first_code_of({signal_grid.waveform, signal_grid.frequency, signal_grid.level});
    }
    return NO_TRIGGER_HOLD;
}

// On signal time the code goes after the open signal's last write kept.
void write_the_hold(uint8_t code) {
    if (!data_port_on_signal_time()) {
        write_port_byte(data_port, code);
        return;
    }
    const int64_t now = data_port_signal_now();
    const int64_t after = signal_grid.open ? signal_grid.deadlines.next : now;
    write_data_port_at(code, after > now ? after : now);
}

}  // namespace

void hold_for_trigger() {
    take_back_written_ahead();
    const uint8_t code = first_code_of(plays_asked());
    if (code_held() != code) {
        note_signal_stop();  // the signal before ends on its own last write
        write_the_hold(code);
    }
    if (trigger_hold == NO_TRIGGER_HOLD && data_port_on_signal_time()) {
        hold_data_port_until(HELD_UNTIL_TAKEN_BACK);
    }
    trigger_hold = code;
}

void take_back_trigger_hold() {
    if (trigger_hold != NO_TRIGGER_HOLD && data_port_on_signal_time()) {
        take_back_data_port_writes_after(data_port_signal_now());
    }
    trigger_hold = NO_TRIGGER_HOLD;
}

void hand_over_trigger_hold() {
    if (trigger_hold != NO_TRIGGER_HOLD && data_port_on_signal_time()) {
        hold_data_port_until(data_port_signal_now());
    }
    trigger_hold = NO_TRIGGER_HOLD;
}

void forget_trigger_hold() {
    trigger_hold = NO_TRIGGER_HOLD;
}
