// What the settings ask for, and what the delay curve alone accounts for.
#pragma once

#include <cstdint>
#include <string>

// One iteration of the reference machine: a tick over 2026 blocks of 128.
inline constexpr double REFERENCE_TICK_S = 54.925e-3;
inline constexpr double REFERENCE_ITERATION_S = REFERENCE_TICK_S / (2026.0 * 128.0);

// The frequency a setting asks for, as a double (frequency_hz).
double set_frequency_hz(int16_t freq_value, int16_t freq_range);

// The delay curve of the setting's table length (delay_curve), before the speed factor.
double curve_value(int16_t freq_value, int16_t freq_range);

// The frequency the delay alone gives: 1 / (N x curve x one reference iteration).
double delay_alone_hz(int16_t freq_value, int16_t freq_range);

// "x10Hz", "x100", "x1kHz", "x10k".
const char* range_label(int16_t freq_range);

// "1.50 kHz", "95.0 Hz": the set frequency as a person reads it.
std::string frequency_text(double hertz);

// Relative error in percent.
inline double error_percent(double measured, double wanted) {
    return (measured / wanted - 1.0) * 100.0;
}
