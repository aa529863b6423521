// The frequency arithmetic in one place, for the sample loop, the signal report
// and the benchmark alike: the hertz a setting asks for, the samples a second
// that takes, and the delay curve of the calibrated model.
#pragma once

#include <cstdint>

#include "output/step_delay.h"

// freq_value x 10^(freq_range - 4) hertz: whole, since the lowest range is x10 Hz.
int64_t frequency_hz(int16_t freq_value, int16_t freq_range);

// Samples a second for a setting and a table length: f x N.
int64_t samples_per_second(int16_t freq_value, int16_t freq_range, uint16_t sample_count);

// The delay curve at freq_value in iterations of the reference machine, before
// the speed factor: low_count + (high_count - low_count) / ratio^(v - 10), each
// division kept as a double, in the 16-bit values of the model.
double delay_curve(const TimingRow& row, int16_t freq_value);
