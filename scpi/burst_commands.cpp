// The burst commands: a burst of whole periods, repeated on the internal
// period (TRIG:SOUR IMM) or played once a trigger (BUS: *TRG).
#include <cmath>

#include "scpi/instrument_commands.h"
#include "settings/frequency_setting.h"

namespace {

// The mode a burst on means: repeated on the internal period, or one a trigger.
void apply_burst_mode() {
    apply_command(CAT_MODE, remote_settings.trigger_bus != 0 ? MODE_ONE_BURST : MODE_REPEATED, 0);
}

}  // namespace

int16_t set_burst_state(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    const ScpiText& text = call.unit.parameters[0];
    const bool on = scpi_word_is(text, "ON") || scpi_word_is(text, "1");
    if (!on && !scpi_word_is(text, "OFF") && !scpi_word_is(text, "0")) {
        return SCPI_ILLEGAL_PARAMETER_VALUE;
    }
    if (!on) {
        apply_command(CAT_MODE, MODE_CONTINUOUS, 0);
        return 0;
    }
    if (!call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    apply_burst_mode();
    return 0;
}

int16_t query_burst_state(const ScpiCall& call) {
    answer_text(call, call.view.settings.burst.enabled != 0 ? "1" : "0");
    return no_parameter(call);
}

int16_t set_burst_mode(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    const ScpiText& text = call.unit.parameters[0];
    if (scpi_mnemonic_is(text, "TRIGgered")) {
        return 0;
    }
    return scpi_mnemonic_is(text, "GATed") ? SCPI_SETTINGS_CONFLICT : SCPI_ILLEGAL_PARAMETER_VALUE;
}

int16_t query_burst_mode(const ScpiCall& call) {
    answer_text(call, "TRIG");
    return no_parameter(call);
}

namespace {

// A whole count or a time: MIN, MAX, or a number in the unit's scale.
int16_t read_bounded(const ScpiText& text, double minimum, double maximum, bool seconds,
                     double& value) {
    if (scpi_mnemonic_is(text, "MINimum") || scpi_mnemonic_is(text, "MAXimum")) {
        value = scpi_mnemonic_is(text, "MINimum") ? minimum : maximum;
        return 0;
    }
    ScpiText unit{};
    if (!scpi_number(text, value, unit)) {
        return SCPI_DATA_TYPE_ERROR;
    }
    if (seconds && scpi_word_is(unit, "MS")) {
        value /= 1e3;
    } else if (seconds && scpi_word_is(unit, "US")) {
        value /= 1e6;
    } else if (unit.length != 0 && !(seconds && scpi_word_is(unit, "S"))) {
        return SCPI_PARAMETER_ERROR;
    }
    return std::isfinite(value) && value >= minimum && value <= maximum ? 0
                                                                        : SCPI_DATA_OUT_OF_RANGE;
}

}  // namespace

int16_t set_burst_cycles(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    double count = 0;
    if (const int16_t error = read_bounded(call.unit.parameters[0], 1, CYCLES_MAX, false, count)) {
        return error;
    }
    if (!call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    apply_command(CAT_BURST_TIME, CODE_SET_CYCLES, static_cast<int32_t>(std::llround(count)));
    return 0;
}

// A burst given by its time plays the periods that fill it, rounded up, one at least.
int16_t query_burst_cycles(const ScpiCall& call) {
    const TimedSetting& burst = call.view.settings.burst;
    int64_t cycles = burst.cycles;
    if (cycles == 0) {
        const int64_t centihertz = frequency_centihertz(frequency_setting(call.view.settings));
        const int64_t scaled = timed_setting_ms(burst) * centihertz;  // periods x 100000
        cycles = scaled <= 0 ? 1 : (scaled + 99999) / 100000;
    }
    answer_number(call, static_cast<double>(cycles));
    return no_parameter(call);
}

// To the millisecond, as the times are held.
int16_t set_burst_period(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    double seconds = 0;
    if (const int16_t error = read_bounded(call.unit.parameters[0], 0.001, 1000, true, seconds)) {
        return error;
    }
    if (!call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    apply_command(CAT_REPEAT_TIME, CODE_SET_TIME,
                  static_cast<int32_t>(std::llround(seconds * 1000)));
    return 0;
}

int16_t query_burst_period(const ScpiCall& call) {
    answer_number(call, timed_setting_ms(call.view.settings.repeat) / 1000.0);
    return no_parameter(call);
}

int16_t set_trigger_source(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    const ScpiText& text = call.unit.parameters[0];
    const bool bus = scpi_word_is(text, "BUS");
    if (!bus && !scpi_mnemonic_is(text, "IMMediate")) {
        return scpi_mnemonic_is(text, "EXTernal") || scpi_mnemonic_is(text, "TIMer")
                   ? SCPI_SETTINGS_CONFLICT
                   : SCPI_ILLEGAL_PARAMETER_VALUE;
    }
    remote_settings.trigger_bus = bus ? 1 : 0;
    if (generator_settings.burst.enabled != 0) {
        apply_burst_mode();
    }
    return 0;
}

int16_t query_trigger_source(const ScpiCall& call) {
    answer_text(call, call.view.remote.trigger_bus != 0 ? "BUS" : "IMM");
    return no_parameter(call);
}

// A bus trigger plays one burst where one is armed; otherwise it is ignored.
int16_t set_trigger(const ScpiCall& call) {
    if (const int16_t error = no_parameter(call)) {
        return error;
    }
    if (remote_settings.trigger_bus != 0 && generator_settings.burst.enabled != 0) {
        generator_settings.output_on = 1;  // one burst; its end stops the output again
        remote_settings.bus_armed = 1;
    }
    return 0;
}
