// The burst commands and the output: a burst of whole periods, repeated on
// the internal period (TRIG:SOUR IMM) or played once a trigger (BUS: *TRG).
#include <cmath>

#include "scpi/instrument_commands.h"
#include "settings/frequency_setting.h"

namespace {

// The mode a burst on means: repeated on the internal period, or one a trigger.
void apply_burst_mode() {
    apply_command(CAT_MODE, remote_settings.trigger_bus != 0 ? MODE_ONE_BURST : MODE_REPEATED, 0);
}

bool waits_for_trigger() {
    return remote_settings.trigger_bus != 0 && generator_settings.burst.enabled != 0;
}

// The output on, in the one-burst mode, would play a burst at once: waiting
// for bus triggers, it is armed instead and the generator's output stays off,
// the port holding the burst's first code, until *TRG. Leaving that wait, an armed output
// goes on as the new mode plays.
void settle_trigger_wait(bool waited) {
    const bool waits = waits_for_trigger();
    if (waits && !waited && generator_settings.output_on != 0) {
        generator_settings.output_on = 0;
        remote_settings.bus_armed = 1;
    } else if (!waits && waited && remote_settings.bus_armed != 0) {
        generator_settings.output_on = 1;
        remote_settings.bus_armed = remote_settings.trigger_bus;
    }
}

}  // namespace

int16_t set_output(const ScpiCall& call) {
    bool on = false;
    if (const int16_t error = read_boolean(call, on)) {
        return error;
    }
    if (on && waits_for_trigger()) {
        remote_settings.bus_armed = 1;  // a burst already playing goes on
        return 0;
    }
    generator_settings.output_on = on ? 1 : 0;  // as F2 sets it
    remote_settings.bus_armed = on && remote_settings.trigger_bus != 0 ? 1 : 0;
    return 0;
}

// Between bus-triggered bursts the output is on, holding its code.
int16_t query_output(const ScpiCall& call) {
    const bool armed = armed_for_trigger(call.view.settings, call.view.remote);
    answer_text(call, call.view.settings.output_on != 0 || armed ? "1" : "0");
    return no_parameter(call);
}

int16_t set_burst_state(const ScpiCall& call) {
    bool on = false;
    if (const int16_t error = read_boolean(call, on)) {
        return error;
    }
    if (on && !call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    const bool waited = waits_for_trigger();
    if (on) {
        apply_burst_mode();
    } else {
        apply_command(CAT_MODE, MODE_CONTINUOUS, 0);
    }
    settle_trigger_wait(waited);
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

constexpr NumberUnit count_unit[] = {{"", 1}};
constexpr double PERIOD_MIN_S = 0.001;
constexpr double PERIOD_MAX_S = 1000;

}  // namespace

int16_t set_burst_cycles(const ScpiCall& call) {
    double count = 0;
    if (const int16_t error = read_number_within(call, 1, CYCLES_MAX, count_unit, count)) {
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
    return answer_number_query(call, static_cast<double>(cycles), 1, CYCLES_MAX);
}

int16_t set_burst_period(const ScpiCall& call) {
    double seconds = 0;
    if (const int16_t error =
            read_number_within(call, PERIOD_MIN_S, PERIOD_MAX_S, SECOND_UNITS, seconds)) {
        return error;
    }
    if (!call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    apply_command(CAT_REPEAT_TIME, CODE_SET_TIME, whole_milliseconds(seconds));
    return 0;
}

int16_t query_burst_period(const ScpiCall& call) {
    return answer_number_query(call, timed_setting_ms(call.view.settings.repeat) / 1000.0,
                               PERIOD_MIN_S, PERIOD_MAX_S);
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
    const bool waited = waits_for_trigger();
    remote_settings.trigger_bus = bus ? 1 : 0;
    if (generator_settings.burst.enabled != 0) {
        apply_burst_mode();
    }
    settle_trigger_wait(waited);
    if (!bus) {
        remote_settings.bus_armed = 0;  // arming is the bus trigger's alone
    }
    return 0;
}

int16_t query_trigger_source(const ScpiCall& call) {
    answer_text(call, call.view.remote.trigger_bus != 0 ? "BUS" : "IMM");
    return no_parameter(call);
}

// A bus trigger plays one burst where the output is armed for it; otherwise,
// the output off or another trigger source, it is ignored.
int16_t set_trigger(const ScpiCall& call) {
    if (const int16_t error = no_parameter(call)) {
        return error;
    }
    if (waits_for_trigger() && remote_settings.bus_armed != 0) {
        generator_settings.output_on = 1;  // one burst; its end stops the output again
    }
    return 0;
}
