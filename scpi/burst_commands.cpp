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
    bool on = false;
    if (const int16_t error = read_on_off(call, on)) {
        return error;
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

// A count takes no unit. A time in MS or US is divided down, the double
// nearest the typed value, so that a half millisecond rounds up.
constexpr NumberUnit count_unit[] = {{"", 1}};
constexpr NumberUnit second_units[] = {{"", 1}, {"S", 1}, {"MS", 1, 1e3}, {"US", 1, 1e6}};

}  // namespace

int16_t set_burst_cycles(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    double count = 0;
    if (const int16_t error =
            read_number_within(call.unit.parameters[0], 1, CYCLES_MAX, count_unit, count)) {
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
    if (const int16_t error =
            read_number_within(call.unit.parameters[0], 0.001, 1000, second_units, seconds)) {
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
