// The frequency arithmetic in one place, for the sample loop, the signal report
// and the benchmark alike: the hertz a setting asks for, the samples a second
// that takes, and the delay curve of the calibrated model.
#pragma once

#include <cstdint>

#include "output/sample_timing.h"
#include "output/wave_tables.h"
#include "settings/frequency_setting.h"

// The delay curve of one table length, in iterations of the reference machine:
// low_count + (high_count - low_count) / ratio^(v - 10) above v = 10, else high_count.
struct TimingRow {
    double low_count;   // a whole number, used as a signed 16-bit value
    double high_count;  // a whole number, used as a signed 16-bit value
    double ratio;
};

// Indexed by size_index, as wave_tables is, so table length and curve go together.
extern const TimingRow timing_rows[TABLE_SIZE_COUNT];

// The hertz of a frequency the settings hold, four digits and all.
double frequency_hz(const FrequencySetting& frequency);

// Samples a second for it and a table length, f x N, exact in hundredths.
SampleRate samples_per_second(const FrequencySetting& frequency, uint16_t sample_count);

// The menus' two digits alone: freq_value x 10^(freq_range - 4) hertz, whole,
// since the lowest range is x10 Hz, and f x N with it.
int64_t frequency_hz(int16_t freq_value, int16_t freq_range);
int64_t samples_per_second(int16_t freq_value, int16_t freq_range, uint16_t sample_count);

// The delay curve at freq_value in iterations of the reference machine, before
// the speed factor: low_count + (high_count - low_count) / ratio^(v - 10), each
// division kept as a double, in the 16-bit values of the model.
double delay_curve(const TimingRow& row, int16_t freq_value);
