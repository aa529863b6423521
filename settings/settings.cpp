#include "settings/settings.h"

#include "settings/sweep_setting.h"

GeneratorSettings generator_settings = INITIAL_GENERATOR_SETTINGS;
PendingCommand pending_command = NO_PENDING_COMMAND;

namespace {

// A set value steps to its range's grid; once there, it steps as the menus' values do.
void step_typed_frequency(bool up) {
    GeneratorSettings& s = generator_settings;
    FrequencySetting frequency = frequency_setting(s);
    if (step_to_grid(frequency, up)) {
        s.freq_value = frequency.freq_value;
        s.freq_fine = frequency.freq_fine;
        s.freq_typed = 0;
    }
}

// The test comes before the step, so a value off the step grid may end past the limit.
void apply_frequency(int16_t code, int32_t value) {
    GeneratorSettings& s = generator_settings;
    if (code == CODE_SET_FREQUENCY) {
        set_frequency(value);
        return;
    }
    if (s.freq_typed != 0 && (code == CODE_UP || code == CODE_DOWN)) {
        step_typed_frequency(code == CODE_UP);
        return;
    }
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
    } else if (code == RANGE_X10K) {
        s.freq_range = RANGE_X10K;
        if (s.freq_value > 20) {
            s.freq_value = 20;
        }
        if (s.freq_value == 20) {
            s.freq_fine = 0;  // nothing above 20 kHz
        }
    }
}

// Only the enabled flags change, so the times set earlier survive a change of mode. Repeat is
// switched on only together with burst.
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

int32_t range_unit_ms(int16_t range) {
    return range == TRANGE_X10S ? 10000 : range == TRANGE_X1S ? 1000 : 100;
}

// The menus' value nearest the time, in the finest range that reaches it.
void set_time(TimedSetting& timed, int32_t ms) {
    if (ms < 0 || ms > TIME_MAX_MS) {
        return;
    }
    const int16_t range = ms <= 10000 ? TRANGE_X0_1S : ms <= 100000 ? TRANGE_X1S : TRANGE_X10S;
    const int32_t unit = range_unit_ms(range);
    timed.time_range = range;
    timed.time_value = static_cast<int16_t>((ms + unit / 2) / unit);
    timed.time_ms = ms;
    timed.cycles = 0;
}

void apply_time(TimedSetting& timed, int16_t code, int32_t value) {
    if (code == CODE_SET_TIME) {
        set_time(timed, value);
        return;
    }
    if (code == CODE_SET_CYCLES) {
        timed.cycles = value >= 1 && value <= CYCLES_MAX ? value : timed.cycles;
        return;
    }
    if (code == CODE_UP || code == CODE_DOWN || (code >= TRANGE_X0_1S && code <= TRANGE_X10S)) {
        timed.time_ms = -1;
        timed.cycles = 0;
    }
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

void apply_pending_command() {
    const int16_t code = pending_command.code;
    switch (pending_command.category) {
        case CAT_FREQUENCY:
            apply_frequency(code, pending_command.value);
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
            apply_time(generator_settings.burst, code, pending_command.value);
            break;
        case CAT_REPEAT_TIME:
            apply_time(generator_settings.repeat, code, pending_command.value);
            break;
        case CAT_SWEEP:
            apply_sweep_command(code, pending_command.value);
            break;
        default:
            break;
    }
    pending_command.category = CAT_NONE;
}

int32_t timed_setting_ms(const TimedSetting& timed) {
    return timed.time_ms >= 0 ? timed.time_ms : timed.time_value * range_unit_ms(timed.time_range);
}

FrequencySetting frequency_setting(const GeneratorSettings& settings) {
    return {settings.freq_value, settings.freq_range, settings.freq_fine};
}

FrequencyCheck set_frequency(int64_t centihertz) {
    const FrequencyCheck check = check_frequency(centihertz);
    if (check == FrequencyCheck::holds) {
        const FrequencySetting frequency = frequency_from_centihertz(centihertz);
        generator_settings.freq_value = frequency.freq_value;
        generator_settings.freq_range = frequency.freq_range;
        generator_settings.freq_fine = frequency.freq_fine;
        generator_settings.freq_typed = 1;
    }
    return check;
}

void post_frequency(int64_t centihertz) {
    // Anything past int32 is out of range anyway; the apply refuses it as such.
    const int64_t clamped = centihertz < 0 ? -1 : centihertz > INT32_MAX ? INT32_MAX : centihertz;
    pending_command =
        PendingCommand{CAT_FREQUENCY, CODE_SET_FREQUENCY, static_cast<int32_t>(clamped)};
}
