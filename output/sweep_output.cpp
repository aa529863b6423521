#include "output/sweep_output.h"

#include <cmath>
#include <cstdio>

#include "common/globals.h"
#include "common/monotonic_clock.h"
#include "console/keyboard.h"
#include "output/pc_ops.h"
#include "output/signal_grid.h"
#include "output/signal_level.h"
#include "output/wave_tables.h"
#include "settings/environment.h"
#include "settings/settings.h"

namespace {

constexpr int64_t SHOW_EVERY_NS = 250000000;  // the frequency box four times a second
constexpr double NS_PER_SECOND = NANOSECONDS_PER_SECOND;
constexpr int64_t SWEEP_LEAD_NS = 100000000;  // as a run on signal time writes ahead

double seconds_of(const SweepSetting& sweep) {
    return sweep.time_ms / 1000.0;
}

double hz_of(int32_t centihz) {
    return centihz / 100.0;
}

// Where the sweep stands: the next write's time within the present pass of
// the sweep, its cycles since that pass began, and the pass's start on the
// clock the run writes by; the fraction of a cycle the pass began at.
struct SweepCursor {
    bool open = false;
    SweepSetting sweep{};
    int16_t waveform = 0;
    double seconds = 0;
    double cycles = 0;
    double start_fraction = 0;
    int64_t origin_ns = 0;
    int64_t next_due_ns = 0;
};

SweepCursor cursor;
double swept_seconds = 0;  // every run's length, for the exit report
SweepSetting last_swept{};

// The table length at a frequency, as its range would choose it.
uint16_t table_length(double hz) {
    const int16_t range = hz < 100     ? RANGE_X10HZ
                          : hz < 1000  ? RANGE_X100
                          : hz < 10000 ? RANGE_X1KHZ
                                       : RANGE_X10K;
    return static_cast<uint16_t>(table_sample_counts[size_index_for_range(range)]);
}

// Each table length's codes at the level in force, as a working copy holds
// them (a code in the low byte of each 16-bit entry); made by every run.
uint8_t level_codes[TABLE_SIZE_COUNT][2 * MAX_SAMPLE_COUNT];

void prepare_level_codes(int16_t waveform, int16_t level) {
    for (int size_index = 0; size_index < TABLE_SIZE_COUNT; ++size_index) {
        const WaveTable& table = wave_tables[waveform][size_index];
        for (int k = 0; k < table.sample_count; ++k) {
            level_codes[size_index][2 * k] = static_cast<uint8_t>(table.samples[k] & 0xFF);
            level_codes[size_index][2 * k + 1] = 0;
        }
        scale_to_level(level_codes[size_index], table.sample_count,
                       environment_settings.instrument ? level : LEVEL_0DBM);
    }
}

uint8_t code_at(const SweepCursor& at, uint16_t length) {
    double whole = 0;
    const double fraction = std::modf(at.start_fraction + at.cycles, &whole);
    auto index = static_cast<int>(fraction * length + 1e-6);
    index = index >= length ? 0 : index;
    const int size_index = length == 256 ? 3 : length == 128 ? 2 : length == 32 ? 1 : 0;
    return level_codes[size_index][2 * index];
}

// One table step on, to the next step of the table in use: where the table's
// length changes, the phase goes to the new table's grid, so that every
// write is one of its steps. Past the sweep's time a new pass begins at its
// start frequency, the phase going on.
void advance(SweepCursor& at, uint16_t length) {
    const double total = seconds_of(at.sweep);
    const double steps = std::floor((at.start_fraction + at.cycles) * length + 1e-7);
    at.cycles = (steps + 1) / length - at.start_fraction;
    double next = sweep_time_at(at.sweep, at.cycles);
    if (next >= total) {
        const double past = at.cycles - sweep_cycles(at.sweep, total);
        double whole = 0;
        at.start_fraction = std::modf(at.start_fraction + sweep_cycles(at.sweep, total), &whole);
        at.origin_ns += static_cast<int64_t>(std::llround(total * NS_PER_SECOND));
        at.cycles = past;
        next = sweep_time_at(at.sweep, past);
    }
    at.seconds = next;
    at.next_due_ns = at.origin_ns + static_cast<int64_t>(std::llround(next * NS_PER_SECOND));
}

bool same_sweep(const SweepSetting& a, const SweepSetting& b) {
    return a.enabled == b.enabled && a.log == b.log && a.start_centihz == b.start_centihz &&
           a.stop_centihz == b.stop_centihz && a.time_ms == b.time_ms;
}

int64_t clock_now(bool on_signal_time) {
    return on_signal_time ? data_port_signal_now() : monotonic_ns();
}

// A new sweep, or another setting of it, starts at now; the same goes on.
// True when it goes on.
bool place_cursor(bool on_signal_time) {
    if (cursor.open && same_sweep(cursor.sweep, sweep_setting) &&
        cursor.waveform == generator_settings.waveform) {
        signal_grid.continued = true;  // a recording is marked where a sweep starts, not each run
        return true;
    }
    int64_t start = clock_now(on_signal_time);
    if (on_signal_time) {  // what the signal before it wrote ahead: the sweep starts now
        const int64_t taken_back = take_back_data_port_writes_after(start);
        start = taken_back == INT64_MAX ? start : taken_back;
    }
    close_signal_grid();  // after the sweep, a wave starts afresh
    signal_grid.continued = false;
    cursor = SweepCursor{true, sweep_setting, generator_settings.waveform, 0, 0, 0, start, start};
    return false;
}

void set_timer_mask(bool masked) {
    const uint8_t mask = read_port_byte(PIC_MASK_PORT);
    write_port_byte(PIC_MASK_PORT,
                    static_cast<uint8_t>(masked ? mask | TIMER_IRQ_BIT : mask & ~TIMER_IRQ_BIT));
}

// A real port: each write waits for its time; writes whose time passed while
// the pass before stood are skipped, the phase going on. A new sweep starts
// with its first step.
void play_on_real_port(bool goes_on, uint16_t start_watch, int64_t show_at) {
    while (goes_on && cursor.next_due_ns < monotonic_ns()) {
        advance(cursor, table_length(sweep_hz(cursor.sweep, cursor.seconds)));
    }
    while (run_watch_word() == start_watch) {
        const uint16_t length = table_length(sweep_hz(cursor.sweep, cursor.seconds));
        const uint8_t code = code_at(cursor, length);
        while (monotonic_ns() < cursor.next_due_ns) {
        }
        write_port_byte(data_port, code);
        advance(cursor, length);
        if (cursor.next_due_ns >= show_at) {
            end_run_for(RUN_END_SWEEP_SHOWN);
            return;
        }
    }
}

// A virtual device: each write stamped with its time, the loop at most the
// signal lead ahead of the device's clock, asleep between; it wakes to show
// the frequency when the clock reaches that time.
void play_on_signal_time(uint16_t start_watch, int64_t show_at) {
    while (run_watch_word() == start_watch) {
        const uint16_t length = table_length(sweep_hz(cursor.sweep, cursor.seconds));
        write_data_port_at(code_at(cursor, length), cursor.next_due_ns);
        advance(cursor, length);
        const int64_t now = data_port_signal_now();
        if (now >= show_at) {
            end_run_for(RUN_END_SWEEP_SHOWN);
            return;
        }
        if (cursor.next_due_ns - now > SWEEP_LEAD_NS) {
            const int64_t until_show = show_at - now;
            const int64_t until_room = cursor.next_due_ns - now - SWEEP_LEAD_NS / 5;
            sleep_unless_key(until_show < until_room ? until_show : until_room, start_watch);
        }
    }
}

}  // namespace

double sweep_hz(const SweepSetting& sweep, double seconds) {
    const double f0 = hz_of(sweep.start_centihz);
    const double f1 = hz_of(sweep.stop_centihz);
    const double share = seconds / seconds_of(sweep);
    return sweep.log != 0 ? f0 * std::pow(f1 / f0, share) : f0 + (f1 - f0) * share;
}

double sweep_cycles(const SweepSetting& sweep, double seconds) {
    const double f0 = hz_of(sweep.start_centihz);
    const double f1 = hz_of(sweep.stop_centihz);
    const double total = seconds_of(sweep);
    if (sweep.log != 0 && f1 != f0) {
        const double rate = std::log(f1 / f0) / total;
        return f0 * std::expm1(rate * seconds) / rate;
    }
    return f0 * seconds + (f1 - f0) * seconds * seconds / (2 * total);
}

double sweep_time_at(const SweepSetting& sweep, double cycles) {
    const double f0 = hz_of(sweep.start_centihz);
    const double f1 = hz_of(sweep.stop_centihz);
    const double total = seconds_of(sweep);
    if (f1 == f0) {
        return cycles / f0;
    }
    if (sweep.log != 0) {
        const double rate = std::log(f1 / f0) / total;
        return std::log1p(cycles * rate / f0) / rate;
    }
    const double slope = (f1 - f0) / total;
    // The root of f0 t + slope t^2 / 2 = cycles, in the form that loses nothing when slope is
    // small.
    return 2 * cycles / (f0 + std::sqrt(f0 * f0 + 2 * slope * cycles));
}

bool sweep_plays() {
    return sweep_setting.enabled != 0 && environment_settings.instrument &&
           environment_settings.timing == TIMING_EXACT;
}

void run_sweep() {
    const bool on_signal_time = data_port_on_signal_time();
    const uint16_t start_watch = run_start_watch();
    const bool goes_on = place_cursor(on_signal_time);
    prepare_level_codes(cursor.waveform, generator_settings.level);
    const int64_t start = clock_now(on_signal_time);
    set_timer_mask(true);
    if (on_signal_time) {
        play_on_signal_time(start_watch, start + SHOW_EVERY_NS);
    } else {
        play_on_real_port(goes_on, start_watch, start + SHOW_EVERY_NS);
    }
    set_timer_mask(false);
    swept_seconds += static_cast<double>(clock_now(on_signal_time) - start) / NS_PER_SECOND;
    last_swept = cursor.sweep;
}

void stop_sweep() {
    if (!cursor.open) {
        return;
    }
    if (data_port_on_signal_time()) {
        take_back_data_port_writes_after(data_port_signal_now());
    }
    cursor.open = false;
}

void show_sweep_frequency() {
    if (!cursor.open) {
        return;
    }
    const double hz = sweep_hz(cursor.sweep, cursor.seconds);
    auto centihertz = static_cast<int64_t>(std::llround(hz * 100));
    int64_t unit = 1;
    while (centihertz / unit >= 10000) {
        unit *= 10;
    }
    post_frequency((centihertz + unit / 2) / unit * unit);  // four digits, as the box shows
}

void describe_sweep(const SweepSetting& sweep, char* text, size_t size) {
    std::snprintf(text, size, "sweep %.6g Hz to %.6g Hz, %s, over %.6g s",
                  hz_of(sweep.start_centihz), hz_of(sweep.stop_centihz),
                  sweep.log != 0 ? "logarithmic" : "linear", seconds_of(sweep));
}

void sweep_signal_name(int16_t waveform, char* text, size_t size) {
    char sweep[128];
    describe_sweep(sweep_setting, sweep, sizeof sweep);
    std::snprintf(text, size, "%s, %s", sweep, waveforms[waveform].word);
}

void sweep_report_line(char* text, size_t size) {
    text[0] = '\0';
    if (swept_seconds <= 0) {
        return;
    }
    char sweep[128];
    describe_sweep(last_swept, sweep, sizeof sweep);
    std::snprintf(text, size, "the %s played for %.1f s", sweep, swept_seconds);
}

void clear_sweep_output() {
    cursor = SweepCursor{};
    swept_seconds = 0;
    last_swept = SweepSetting{};
}
