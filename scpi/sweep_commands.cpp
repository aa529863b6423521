// The sweep commands (the instrument setting): on or off, its start and stop
// frequencies, its time and its spacing, each through the pending command.
#include <cmath>

#include "scpi/instrument_commands.h"
#include "settings/frequency_setting.h"

namespace {

// In seconds, as the time commands read and answer them; dividing by 1000.0 keeps the fraction
// that a whole division would lose.
constexpr double SWEEP_TIME_MIN_S = SWEEP_TIME_MIN_MS / 1000.0;
constexpr double SWEEP_TIME_MAX_S = SWEEP_TIME_MAX_MS / 1000.0;

// The number is checked before the instrument, so a bad value reports its own error even when the
// instrument is off. Nothing is applied until both checks pass.
int16_t set_sweep_frequency(const ScpiCall& call, int16_t code) {
    double hz = 0;
    if (const int16_t error =
            read_number_within(call, FREQUENCY_MIN_HZ, FREQUENCY_MAX_HZ, HERTZ_UNITS, hz)) {
        return error;
    }
    if (!call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    // Rounded, not cut: 19.99 * 100 comes out just below 1999 in floating point, and a plain cast
    // would give 1998.
    apply_command(CAT_SWEEP, code, static_cast<int32_t>(std::llround(hz * CENTIHERTZ_PER_HERTZ)));
    return 0;
}

}  // namespace

int16_t set_sweep_state(const ScpiCall& call) {
    bool on = false;
    if (const int16_t error = read_boolean(call, on)) {
        return error;
    }
    // Only switching on needs the instrument; switching off is accepted without it.
    if (on && !call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    apply_command(CAT_SWEEP, on ? SWEEP_ON : SWEEP_OFF, 0);
    return 0;
}

int16_t query_sweep_state(const ScpiCall& call) {
    answer_text(call, call.view.sweep.enabled != 0 ? "1" : "0");
    return no_parameter(call);
}

int16_t set_sweep_start(const ScpiCall& call) {
    return set_sweep_frequency(call, SWEEP_SET_START);
}

int16_t query_sweep_start(const ScpiCall& call) {
    // Stored in hundredths of a hertz: 44025 stands for 440.25 Hz. The limits are those the set
    // form checks against.
    return answer_number_query(call, call.view.sweep.start_centihz / 100.0, FREQUENCY_MIN_HZ,
                               FREQUENCY_MAX_HZ);
}

int16_t set_sweep_stop(const ScpiCall& call) {
    return set_sweep_frequency(call, SWEEP_SET_STOP);
}

int16_t query_sweep_stop(const ScpiCall& call) {
    return answer_number_query(call, call.view.sweep.stop_centihz / 100.0, FREQUENCY_MIN_HZ,
                               FREQUENCY_MAX_HZ);
}

int16_t set_sweep_time(const ScpiCall& call) {
    double time = 0;
    if (const int16_t error =
            read_number_within(call, SWEEP_TIME_MIN_S, SWEEP_TIME_MAX_S, SECOND_UNITS, time)) {
        return error;
    }
    if (!call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    // The command carries milliseconds, while time was read in seconds.
    apply_command(CAT_SWEEP, SWEEP_SET_TIME, whole_milliseconds(time));
    return 0;
}

int16_t query_sweep_time(const ScpiCall& call) {
    return answer_number_query(call, call.view.sweep.time_ms / 1000.0, SWEEP_TIME_MIN_S,
                               SWEEP_TIME_MAX_S);
}

int16_t set_sweep_spacing(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    const ScpiText& text = call.unit.parameters[0];
    // Matched as a mnemonic, so LOG and LOGARITHMIC pass in any case but LOGA does not. A quoted
    // word fails too, since a string keeps its quotes.
    const bool log = scpi_mnemonic_is(text, "LOGarithmic");
    if (!log && !scpi_mnemonic_is(text, "LINear")) {
        return SCPI_ILLEGAL_PARAMETER_VALUE;
    }
    if (!call.view.instrument) {
        return SCPI_SETTINGS_CONFLICT;
    }
    apply_command(CAT_SWEEP, log ? SWEEP_LOG : SWEEP_LINEAR, 0);
    return 0;
}

int16_t query_sweep_spacing(const ScpiCall& call) {
    // The short forms, which the set form takes back unchanged.
    answer_text(call, call.view.sweep.log != 0 ? "LOG" : "LIN");
    return no_parameter(call);
}
