// The handlers of the commands' table, one a command form. Internal to the
// room: scpi_commands finds the handler and gives it its unit and view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "scpi/instrument_view.h"
#include "scpi/scpi_parser.h"

struct ScpiAnswer {
    char* text;
    size_t capacity;
    size_t length;
    bool overflowed;  // an answer that did not fit was left out
};

struct ScpiCall {
    const ScpiUnit& unit;
    const InstrumentView& view;  // what a query reads
    ScpiAnswer& answer;
};

// 0, or the error number for the queue.
using ScpiHandler = int16_t (*)(const ScpiCall& call);

// The handlers' common steps: an answer added (";" before all but the first),
// a number in a bench generator's form (+4.40000000000000E+02), the count of
// parameters checked (-108 too many, -109 none), and a command applied through
// the pending command at once, as a key's, so that the line's next one sees it.
void answer_text(const ScpiCall& call, const char* text);
void answer_number(const ScpiCall& call, double value);

// A number query's answer: the value held, or with MIN or MAX the limit the
// set form takes for it, as every number command's query answers them (-224
// for another parameter, -108 past one).
int16_t answer_number_query(const ScpiCall& call, double value, double minimum, double maximum);
int16_t no_parameter(const ScpiCall& call);
int16_t one_parameter(const ScpiCall& call);
void apply_command(int16_t category, int16_t code, int32_t value);

// The one parameter as a boolean, for every on-or-off command alike: ON,
// OFF, or a number rounded, non-zero being ON (-224 for another word, or a
// number with a unit).
int16_t read_boolean(const ScpiCall& call, bool& on);

// A number, MIN or MAX; the unit, if any, must be one of units, scaled to the
// base unit as value * times / per (a divisor kept where a command has always
// divided, so that its rounding stays). -104 for a word, -220 for another unit,
// -222 for a value that is not finite. read_number_within reads the one
// parameter so, and also gives -222 for a value outside minimum to maximum.
struct NumberUnit {
    const char* word;
    double times;
    double per = 1;
};
int16_t read_number(const ScpiText& text, double minimum, double maximum,
                    std::span<const NumberUnit> units, double& value);
int16_t read_number_within(const ScpiCall& call, double minimum, double maximum,
                           std::span<const NumberUnit> units, double& value);

// The frequency commands' units and range, in hertz.
inline constexpr NumberUnit HERTZ_UNITS[] = {{"", 1}, {"HZ", 1}, {"KHZ", 1e3}, {"MHZ", 1e6}};
inline constexpr double FREQUENCY_MIN_HZ = 10;
inline constexpr double FREQUENCY_MAX_HZ = 20000;

// The units of every time command, in seconds: a time in MS or US divided
// down, to the double nearest the typed value.
inline constexpr NumberUnit SECOND_UNITS[] = {{"", 1}, {"S", 1}, {"MS", 1, 1e3}, {"US", 1, 1e6}};

// A time to the millisecond the record holds, half a millisecond rounding up
// as the record's other times do (a menu's value to its range's unit), what
// unit it was typed in.
int32_t whole_milliseconds(double seconds);

int16_t query_identity(const ScpiCall& call);
int16_t query_version(const ScpiCall& call);
int16_t query_error(const ScpiCall& call);
int16_t query_one(const ScpiCall& call);
int16_t query_zero(const ScpiCall& call);
int16_t set_nothing(const ScpiCall& call);
int16_t set_clear_status(const ScpiCall& call);
int16_t set_reset(const ScpiCall& call);

int16_t set_function(const ScpiCall& call);
int16_t query_function(const ScpiCall& call);
int16_t set_symmetry(const ScpiCall& call);
int16_t query_symmetry(const ScpiCall& call);
int16_t set_frequency_command(const ScpiCall& call);
int16_t query_frequency(const ScpiCall& call);
int16_t set_voltage_unit(const ScpiCall& call);
int16_t query_voltage_unit(const ScpiCall& call);
int16_t set_voltage(const ScpiCall& call);
int16_t query_voltage(const ScpiCall& call);
int16_t set_output(const ScpiCall& call);
int16_t query_output(const ScpiCall& call);
int16_t set_load(const ScpiCall& call);
int16_t query_load(const ScpiCall& call);

int16_t set_burst_state(const ScpiCall& call);
int16_t query_burst_state(const ScpiCall& call);
int16_t set_burst_mode(const ScpiCall& call);
int16_t query_burst_mode(const ScpiCall& call);
int16_t set_burst_cycles(const ScpiCall& call);
int16_t query_burst_cycles(const ScpiCall& call);
int16_t set_burst_period(const ScpiCall& call);
int16_t query_burst_period(const ScpiCall& call);
int16_t set_trigger_source(const ScpiCall& call);
int16_t query_trigger_source(const ScpiCall& call);
int16_t set_trigger(const ScpiCall& call);

int16_t set_sweep_state(const ScpiCall& call);
int16_t query_sweep_state(const ScpiCall& call);
int16_t set_sweep_start(const ScpiCall& call);
int16_t query_sweep_start(const ScpiCall& call);
int16_t set_sweep_stop(const ScpiCall& call);
int16_t query_sweep_stop(const ScpiCall& call);
int16_t set_sweep_time(const ScpiCall& call);
int16_t query_sweep_time(const ScpiCall& call);
int16_t set_sweep_spacing(const ScpiCall& call);
int16_t query_sweep_spacing(const ScpiCall& call);
