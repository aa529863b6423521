/*
 * Applies one posted command at a time to the shared generator settings. A command is a category
 * and a code in pending_command; apply_pending_command picks the rule for the category, changes
 * generator_settings and empties the slot. The same code means different things by category: 4 is
 * RANGE_X10HZ for the frequency but TRANGE_X10S for a time. A code that its category does not know
 * changes nothing.
 */
#include "settings/settings.h"

GeneratorSettings generator_settings = INITIAL_GENERATOR_SETTINGS;
PendingCommand pending_command = NO_PENDING_COMMAND;

namespace {

// The test comes before the step, so a value off the step grid may end past the limit.
void apply_frequency(int16_t code) {
    GeneratorSettings& s = generator_settings;
    // In RANGE_X10K the value moves by 1 and stops rising at 20; in the other ranges it moves by 5
    // and stops rising at 95.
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
        // A value from a coarser range may be too high for this one: 95 is cut to 20, while 15
        // stays.
        if (s.freq_value > 20) {
            s.freq_value = 20;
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

// Burst and repeat share these rules, whether enabled or not. A new range leaves time_value as it
// is.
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
    // The slot is emptied even when the code was refused; otherwise the next call would apply the
    // same step again. The old code may stay, since CAT_NONE reaches no rule.
    pending_command.category = CAT_NONE;
}
