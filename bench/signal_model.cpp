#include "bench/signal_model.h"

#include <cstdio>

#include "bench/run_harness.h"
#include "output/step_delay.h"
#include "output/wave_tables.h"
#include "settings/settings.h"

double set_frequency_hz(int16_t freq_range, int16_t freq_value) {
    double hertz = freq_value;
    for (int decade = 4; decade < freq_range; ++decade) {
        hertz *= 10.0;
    }
    return hertz;
}

double curve_value(int16_t freq_range, int16_t freq_value) {
    const TimingRow& row = timing_rows[size_index_for_range(freq_range)];
    const auto low = static_cast<int16_t>(row.low_count);
    const auto high = static_cast<int16_t>(row.high_count);
    double span = static_cast<int16_t>(high - low);
    for (int division = 0; division < freq_value - 10; ++division) {
        span = span / row.ratio;
    }
    return low + span;
}

double delay_alone_hz(int16_t freq_range, int16_t freq_value) {
    const double sample_s = curve_value(freq_range, freq_value) * REFERENCE_ITERATION_S;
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
        default:
            return "x10k";
    }
}

std::string frequency_text(double hertz) {
    char text[32];
    if (hertz >= 1000.0) {
        std::snprintf(text, sizeof text, "%.2f kHz", hertz / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f Hz", hertz);
    }
    return text;
}
