#include "settings/settings.h"

GeneratorSettings generator_settings = INITIAL_GENERATOR_SETTINGS;
PendingCommand pending_command = NO_PENDING_COMMAND;

namespace {

// Hundredths of a hertz in one step of freq_value in a range: 1 Hz at x10 Hz.
int32_t hertz_unit(int16_t range) {
    int32_t unit = 100;
    for (int16_t k = RANGE_X10HZ; k < range; ++k) {
        unit *= 10;
    }
    return unit;
}

// A frequency the record cannot hold changes nothing.
void set_two_digit_frequency(int32_t centihz) {
    int16_t value = 0;
    int16_t range = 0;
    int32_t below = 0;
    int32_t above = 0;
    if (two_digit_frequency(centihz, value, range, below, above)) {
        generator_settings.freq_value = value;
        generator_settings.freq_range = range;
    }
}

// The test comes before the step, so a value off the step grid may end past the limit.
void apply_frequency(int16_t code) {
    GeneratorSettings& s = generator_settings;
    const bool fine = s.freq_range == RANGE_X10K;
    const int16_t step = fine ? 1 : 5;
    const int16_t limit = fine ? 20 : 95;
    if (code == CODE_UP) {
        if (s.freq_value < limit) {
            s.freq_value = static_cast<int16_t>(s.freq_value + step);
        }
    } else if (code == CODE_DOWN) {
        if (s.freq_value > 10) {
            s.freq_value = static_cast<int16_t>(s.freq_value - step);
        }
    } else if (code >= RANGE_X10HZ && code <= RANGE_X1KHZ) {
        s.freq_range = code;
    } else if (code == CODE_SET) {
        set_two_digit_frequency(pending_command.value);
    } else if (code == RANGE_X10K) {
        s.freq_range = RANGE_X10K;
        if (s.freq_value > 20) {
            s.freq_value = 20;
        }
    }
}

void apply_mode(int16_t code) {
    TimedSetting& burst = generator_settings.burst;
    TimedSetting& repeat = generator_settings.repeat;
    if (code == MODE_CONTINUOUS) {
        burst.enabled = 0;
        repeat.enabled = 0;
    } else if (code == MODE_ONE_BURST) {
        burst.enabled = 1;
        repeat.enabled = 0;
    } else if (code == MODE_REPEATED) {
        burst.enabled = 1;
        repeat.enabled = 1;
    }
}

void apply_time(TimedSetting& timed, int16_t code) {
    if (code == CODE_UP) {
        if (timed.time_value < 100) {
            timed.time_value = static_cast<int16_t>(timed.time_value + 1);
        }
    } else if (code == CODE_DOWN) {
        if (timed.time_value > 10) {
            timed.time_value = static_cast<int16_t>(timed.time_value - 1);
        }
    } else if (code >= TRANGE_X0_1S && code <= TRANGE_X10S) {
        timed.time_range = code;
    }
}

}  // namespace

bool two_digit_frequency(int32_t centihz, int16_t& freq_value, int16_t& freq_range,
                         int32_t& below_centihz, int32_t& above_centihz) {
    below_centihz = FREQUENCY_MIN_CENTIHZ;
    above_centihz = FREQUENCY_MAX_CENTIHZ;
    for (int16_t range = RANGE_X10HZ; range <= RANGE_X10K; ++range) {
        const int32_t unit = hertz_unit(range);
        const int16_t top = range == RANGE_X10K ? 20 : 99;
        for (int16_t value = 10; value <= top; ++value) {
            const int32_t held = value * unit;
            if (held == centihz) {
                freq_value = value;
                freq_range = range;
                return true;
            }
            if (held < centihz) {
                below_centihz = held;
            } else if (held < above_centihz) {
                above_centihz = held;
            }
        }
    }
    return false;
}

void apply_pending_command() {
    const int16_t code = pending_command.code;
    switch (pending_command.category) {
        case CAT_FREQUENCY:
            apply_frequency(code);
            break;
        case CAT_WAVEFORM:
            if (is_waveform(code)) {
                generator_settings.waveform = code;
            }
            break;
        case CAT_LEVEL:
            if (code >= LEVEL_0DBM && code <= LEVEL_MINUS20) {
                generator_settings.level = code;
            }
            break;
        case CAT_MODE:
            apply_mode(code);
            break;
        case CAT_BURST_TIME:
            apply_time(generator_settings.burst, code);
            break;
        case CAT_REPEAT_TIME:
            apply_time(generator_settings.repeat, code);
            break;
        default:
            break;
    }
    pending_command.category = CAT_NONE;
}
