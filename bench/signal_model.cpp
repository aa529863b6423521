/*
 * Turns a setting's range and value into the frequency asked for, the delay curve's value and the
 * frequency that delay alone would give, with text for printing them.
 */
#include "bench/signal_model.h"

#include <cstdio>

#include "bench/run_harness.h"
#include "output/frequency.h"
#include "output/step_delay.h"
#include "output/wave_tables.h"
#include "settings/settings.h"

double set_frequency_hz(int16_t freq_value, int16_t freq_range) {
    return static_cast<double>(frequency_hz(freq_value, freq_range));
}

double curve_value(int16_t freq_value, int16_t freq_range) {
    return delay_curve(timing_rows[size_index_for_range(freq_range)], freq_value);
}

double delay_alone_hz(int16_t freq_value, int16_t freq_range) {
    // An iteration is about 0.212 us, so a curve value of 10 with 256 samples makes a 542 us
    // period, or 1844 Hz.
    const double sample_s = curve_value(freq_value, freq_range) * REFERENCE_ITERATION_S;
    return 1.0 / (samples_per_period(freq_range) * sample_s);
}

const char* range_label(int16_t freq_range) {
    switch (freq_range) {
        case RANGE_X10HZ:
            return "x10Hz";
        case RANGE_X100:
            return "x100";
        case RANGE_X1KHZ:
            return "x1kHz";
        // Any other range is labelled x10k too.
        default:
            return "x10k";
    }
}

std::string frequency_text(double hertz) {
    char text[32];
    // The unit is chosen before rounding: 999.96 gives "1000.0 Hz".
    if (hertz >= 1000.0) {
        std::snprintf(text, sizeof text, "%.2f kHz", hertz / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f Hz", hertz);
    }
    return text;
}
