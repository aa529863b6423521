// What each command does to the generator and how each query answers. A
// command changes the records as a key does, through the pending command,
// applied at once so that the line's next command sees it; a query reads the
// view it was given.
#include "scpi/instrument_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "scpi/error_queue.h"
#include "settings/frequency_setting.h"

// Adds the text whole or not at all: when it and its separator do not fit, the length stays as it
// was and only overflowed is set. No terminator is written, so a reader must go by length.
void answer_text(const ScpiCall& call, const char* text) {
    ScpiAnswer& out = call.answer;
    const size_t length = std::strlen(text);
    const size_t separator = out.length > 0 ? 1 : 0;
    if (out.length + separator + length > out.capacity) {
        out.overflowed = true;
        return;
    }
    if (separator != 0) {
        out.text[out.length++] = ';';
    }
    std::memcpy(out.text + out.length, text, length);
    out.length += length;
}

void answer_number(const ScpiCall& call, double value) {
    // The longest finite result has 22 characters: sign, digit, point, 14 decimals, E, sign and a
    // three-digit exponent.
    char text[32];
    std::snprintf(text, sizeof text, "%+.14E", value);
    answer_text(call, text);
}

int16_t answer_number_query(const ScpiCall& call, double value, double minimum, double maximum) {
    const ScpiText* limit = call.unit.parameter_count == 1 ? &call.unit.parameters[0] : nullptr;
    if (limit != nullptr &&
        (scpi_mnemonic_is(*limit, "MINimum") || scpi_mnemonic_is(*limit, "MAXimum"))) {
        answer_number(call, scpi_mnemonic_is(*limit, "MINimum") ? minimum : maximum);
        return 0;
    }
    // The held value goes into the answer even when the parameter is then refused, so an error
    // returned here does not mean that nothing was answered.
    answer_number(call, value);
    return call.unit.parameter_count == 0   ? 0
           : call.unit.parameter_count == 1 ? SCPI_ILLEGAL_PARAMETER_VALUE
                                            : SCPI_PARAMETER_NOT_ALLOWED;
}

int16_t no_parameter(const ScpiCall& call) {
    return call.unit.parameter_count == 0 ? 0 : SCPI_PARAMETER_NOT_ALLOWED;
}

int16_t one_parameter(const ScpiCall& call) {
    return call.unit.parameter_count == 0   ? SCPI_MISSING_PARAMETER
           : call.unit.parameter_count == 1 ? 0
                                            : SCPI_PARAMETER_NOT_ALLOWED;
}

void apply_command(int16_t category, int16_t code, int32_t value) {
    // There is one pending command, so whatever it held before is replaced.
    pending_command = PendingCommand{category, code, value};
    apply_pending_command();
}

// SCPI's boolean: ON, OFF, or a number rounded, non-zero being ON (1, 0, 1.0).
int16_t read_boolean(const ScpiCall& call, bool& on) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    const ScpiText& text = call.unit.parameters[0];
    if (scpi_word_is(text, "ON") || scpi_word_is(text, "OFF")) {
        on = scpi_word_is(text, "ON");
        return 0;
    }
    double value = 0;
    ScpiText unit{};
    if (!scpi_number(text, value, unit) || unit.length != 0) {
        return SCPI_ILLEGAL_PARAMETER_VALUE;
    }
    // Tests the rounding point instead of converting to an integer: 0.4 is OFF, 0.5 and -1 are ON,
    // and a huge value cannot overflow.
    on = std::fabs(value) >= 0.5;
    return 0;
}

// The product's error, a few units in its last place, must not take x.5 to
// x.4999: a relative margin far under any time a person types puts it back.
int32_t whole_milliseconds(double seconds) {
    const double ms = seconds * 1000;
    // A product of 2.4999999999999996 gains 0.5 and a margin of about 2.5e-12, which takes it past
    // 3, so floor gives 3. The cast checks nothing: the time must already be small enough for
    // int32_t.
    return static_cast<int32_t>(std::floor(ms + 0.5 + std::fabs(ms) * 1e-12));
}

int16_t read_number(const ScpiText& text, double minimum, double maximum,
                    std::span<const NumberUnit> units, double& value) {
    if (scpi_mnemonic_is(text, "MINimum") || scpi_mnemonic_is(text, "MAXimum")) {
        // The limits are already in the base unit, so no scaling follows.
        value = scpi_mnemonic_is(text, "MINimum") ? minimum : maximum;
        return 0;
    }
    ScpiText unit{};
    if (!scpi_number(text, value, unit)) {
        return SCPI_DATA_TYPE_ERROR;
    }
    for (const NumberUnit& known : units) {
        if (scpi_word_is(unit, known.word)) {
            // Multiplies before dividing: 2.5 MS in SECOND_UNITS is 2.5 * 1 / 1000 = 0.0025.
            // Scaling can overflow a finite number, as 1e308 MHZ does, hence the check that
            // follows.
            value = value * known.times / known.per;
            return std::isfinite(value) ? 0 : SCPI_DATA_OUT_OF_RANGE;
        }
    }
    // By now value holds the number unscaled, so a caller must not use it without looking at the
    // error.
    return SCPI_PARAMETER_ERROR;
}

int16_t read_number_within(const ScpiCall& call, double minimum, double maximum,
                           std::span<const NumberUnit> units, double& value) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    if (const int16_t error =
            read_number(call.unit.parameters[0], minimum, maximum, units, value)) {
        return error;
    }
    // Both limits are themselves allowed, so MIN and MAX pass.
    return value >= minimum && value <= maximum ? 0 : SCPI_DATA_OUT_OF_RANGE;
}

namespace {

constexpr double HIGH_IMPEDANCE = 9.9e37;  // the standard's INF
constexpr double SYMMETRY_MIN = 0;
constexpr double SYMMETRY_MAX = 100;
constexpr double LEVEL_MIN_DBM = -20;
constexpr double LEVEL_MAX_DBM = 0;

const ScpiText& parameter(const ScpiCall& call) {
    return call.unit.parameters[0];
}

// True when the instrument setting is off in the view, which is when a handler has to refuse what
// depends on it.
bool instrument_needed(const ScpiCall& call) {
    return !call.view.instrument;
}

}  // namespace

int16_t query_identity(const ScpiCall& call) {
    // The version is joined on by the compiler, so LPTGEN_VERSION has to be a string literal.
    answer_text(call, "lptgen,R-2R ladder generator,0," LPTGEN_VERSION);
    return no_parameter(call);
}

int16_t query_version(const ScpiCall& call) {
    answer_text(call, "1999.0");
    return no_parameter(call);
}

int16_t query_error(const ScpiCall& call) {
    // Ample for the listed errors: the longest answer, -224,"Illegal parameter value", has 30
    // characters.
    char text[64];
    pop_scpi_error(text, sizeof text);
    answer_text(call, text);
    return no_parameter(call);
}

int16_t query_one(const ScpiCall& call) {
    answer_text(call, "1");
    return no_parameter(call);
}

int16_t query_zero(const ScpiCall& call) {
    answer_text(call, "+0");
    return no_parameter(call);
}

int16_t set_nothing(const ScpiCall& call) {
    return no_parameter(call);
}

int16_t set_clear_status(const ScpiCall& call) {
    clear_scpi_errors();
    return no_parameter(call);
}

// The start-up settings, output off.
int16_t set_reset(const ScpiCall& call) {
    // Checked before anything is written, so a refused reset leaves every record as it was.
    if (const int16_t error = no_parameter(call)) {
        return error;
    }
    generator_settings = INITIAL_GENERATOR_SETTINGS;
    // A command still waiting is dropped, or it would later change the settings just restored. The
    // error queue is left alone; set_clear_status empties that.
    pending_command = NO_PENDING_COMMAND;
    remote_settings = INITIAL_REMOTE_SETTINGS;
    sweep_setting = INITIAL_SWEEP_SETTING;
    return 0;
}

namespace {

struct ShapeWord {
    const char* name;
    int16_t waveform;  // -1: a shape the ladder's tables do not have
};

// The shapes marked -1 are listed so that they are told apart from unknown words: PULS gives a
// settings conflict, a word not in the table an illegal parameter value.
constexpr ShapeWord shape_words[] = {
    {"SINusoid", WAVE_SINE},
    {"SQUare", WAVE_SQUARE},
    {"TRIangle", WAVE_TRIANGLE},
    {"RAMP", WAVE_SAW_UP},
    {"PULSe", -1},
    {"NOISe", -1},
    {"DC", -1},
    {"PRBS", -1},
    {"ARB", -1},
};

// Everything but 0 and 50 becomes the rising saw; set_symmetry stores only 0, 50 or 100.
int16_t ramp_waveform(int16_t symmetry) {
    return symmetry == 0 ? WAVE_SAW_DOWN : symmetry == 50 ? WAVE_TRIANGLE : WAVE_SAW_UP;
}

bool is_saw(int16_t waveform) {
    return waveform == WAVE_SAW_UP || waveform == WAVE_SAW_DOWN;
}

}  // namespace

int16_t set_function(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    for (const ShapeWord& shape : shape_words) {
        if (scpi_mnemonic_is(parameter(call), shape.name)) {
            if (shape.waveform < 0) {
                return SCPI_SETTINGS_CONFLICT;
            }
            // RAMP does not use its table entry's waveform but follows the stored symmetry: after
            // a symmetry of 0 it selects the falling saw, after 50 the triangle.
            const bool ramp = std::strcmp(shape.name, "RAMP") == 0;
            apply_command(CAT_WAVEFORM,
                          ramp ? ramp_waveform(remote_settings.ramp_symmetry) : shape.waveform, 0);
            return 0;
        }
    }
    return SCPI_ILLEGAL_PARAMETER_VALUE;
}

// FUNC?'s answer for each waveform, by its id: both saws are a ramp, told
// apart by its symmetry.
constexpr const char* function_names[] = {
    "SIN",   // sine
    "SQU",   // square
    "TRI",   // triangle
    "RAMP",  // saw up
    "RAMP",  // saw down
};
// Only the count is checked here. The order matters too, because query_function uses the
// waveform's id as the index.
static_assert(std::size(function_names) == WAVEFORM_COUNT,
              "every waveform has its answer to FUNC? in function_names");

int16_t query_function(const ScpiCall& call) {
    answer_text(call, function_names[call.view.settings.waveform]);
    return no_parameter(call);
}

int16_t set_symmetry(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    constexpr NumberUnit percent[] = {{"", 1}, {"PCT", 1}};
    double value = 0;
    if (const int16_t error =
            read_number(parameter(call), SYMMETRY_MIN, SYMMETRY_MAX, percent, value)) {
        return error;
    }
    if (value < SYMMETRY_MIN || value > SYMMETRY_MAX) {
        return SCPI_DATA_OUT_OF_RANGE;
    }
    // Exact comparison works because these three values are exact as doubles; 49.9 is within the
    // range but still a conflict.
    if (value != 0 && value != 50 && value != 100) {
        return SCPI_SETTINGS_CONFLICT;  // the tables have the two saws and the triangle alone
    }
    remote_settings.ramp_symmetry = static_cast<int16_t>(value);
    // A saw playing now changes at once. A triangle is left as it is, since the record does not
    // tell one chosen as TRI from a ramp at 50; the stored symmetry then counts at the next RAMP.
    if (is_saw(generator_settings.waveform)) {
        apply_command(CAT_WAVEFORM, ramp_waveform(remote_settings.ramp_symmetry), 0);
    }
    return 0;
}

int16_t query_symmetry(const ScpiCall& call) {
    const int16_t waveform = call.view.settings.waveform;
    // For a saw the waveform itself decides, whatever symmetry is stored; the stored value answers
    // for the other shapes.
    const int16_t symmetry = waveform == WAVE_SAW_UP     ? 100
                             : waveform == WAVE_SAW_DOWN ? 0
                                                         : call.view.remote.ramp_symmetry;
    return answer_number_query(call, symmetry, SYMMETRY_MIN, SYMMETRY_MAX);
}

namespace {

// Rounded to four significant digits, as the record holds it.
int64_t four_digits(int64_t centihertz) {
    int64_t unit = 1;
    // Grows unit until at most four digits are left: 1234567 stops at unit 1000, and (1234567 +
    // 500) / 1000 * 1000 gives 1235000. A carry is harmless: 99996 becomes 100000. The half added
    // rounds correctly only for values that are not negative.
    while (centihertz / unit >= 10000) {
        unit *= 10;
    }
    return (centihertz + unit / 2) / unit * unit;
}

}  // namespace

int16_t set_frequency_command(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    double value = 0;
    if (const int16_t error =
            read_number(parameter(call), FREQUENCY_MIN_HZ, FREQUENCY_MAX_HZ, HERTZ_UNITS, value)) {
        return error;
    }
    const double exact = value * CENTIHERTZ_PER_HERTZ;
    // Half a centihertz of slack admits a value that rounds onto a limit, and the test keeps
    // llround's argument in a known range.
    if (!(exact >= LOWEST_SET_CENTIHERTZ - 0.5 && exact <= HIGHEST_SET_CENTIHERTZ + 0.5)) {
        return SCPI_DATA_OUT_OF_RANGE;
    }
    const int64_t centihertz = four_digits(std::llround(exact));
    // Checked again because rounding to four digits may have moved the value.
    if (check_frequency(centihertz) != FrequencyCheck::holds) {
        return SCPI_DATA_OUT_OF_RANGE;
    }
    const bool two_digits = frequency_from_centihertz(centihertz).freq_fine == 0;
    // Without the instrument setting nothing may be rounded away: 440.004 Hz is 44000.4 centihertz
    // and is refused, although it would round to 44000.
    if (instrument_needed(call) && (!two_digits || static_cast<double>(centihertz) != exact)) {
        return SCPI_SETTINGS_CONFLICT;  // two significant digits without the instrument
    }
    apply_command(CAT_FREQUENCY, CODE_SET_FREQUENCY, static_cast<int32_t>(centihertz));
    return 0;
}

int16_t query_frequency(const ScpiCall& call) {
    const int64_t centihertz = frequency_centihertz(frequency_setting(call.view.settings));
    return answer_number_query(call, static_cast<double>(centihertz) / CENTIHERTZ_PER_HERTZ,
                               FREQUENCY_MIN_HZ, FREQUENCY_MAX_HZ);
}

int16_t set_voltage_unit(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    if (scpi_word_is(parameter(call), "DBM")) {
        // Accepted with nothing to store, since DBM is the one unit query_voltage_unit answers.
        return 0;
    }
    return scpi_word_is(parameter(call), "VPP") || scpi_word_is(parameter(call), "VRMS")
               ? SCPI_SETTINGS_CONFLICT  // the level is relative to the table's swing alone
               : SCPI_ILLEGAL_PARAMETER_VALUE;
}

int16_t query_voltage_unit(const ScpiCall& call) {
    answer_text(call, "DBM");
    return no_parameter(call);
}

int16_t set_voltage(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    constexpr NumberUnit dbm[] = {{"", 1}, {"DBM", 1}};
    constexpr NumberUnit volts[] = {{"V", 1}, {"MV", 1}, {"VPP", 1}, {"VRMS", 1}};
    double value = 0;
    const int16_t error = read_number(parameter(call), LEVEL_MIN_DBM, LEVEL_MAX_DBM, dbm, value);
    double ignored = 0;
    // A second reading tells volts from an unknown unit: 0.5 V fails the first and passes this
    // one, giving a conflict, while a unit in neither list keeps the parameter error. The number
    // read here is not used.
    if (error == SCPI_PARAMETER_ERROR && read_number(parameter(call), 0, 0, volts, ignored) == 0) {
        return SCPI_SETTINGS_CONFLICT;  // an amplitude in volts
    }
    if (error != 0) {
        return error;
    }
    // Indexed by the level's id, so the order must follow LEVEL_0DBM to LEVEL_MINUS20, as in
    // query_voltage.
    constexpr double levels[] = {0, -10, -20};
    for (int16_t level = LEVEL_0DBM; level <= LEVEL_MINUS20; ++level) {
        if (value == levels[level]) {
            if (level != LEVEL_0DBM && instrument_needed(call)) {
                return SCPI_SETTINGS_CONFLICT;
            }
            apply_command(CAT_LEVEL, level, 0);
            return 0;
        }
    }
    // Reached by any value that is not exactly one of the levels, so -5 gets this error just as
    // -30 does; no separate range test is needed.
    return SCPI_DATA_OUT_OF_RANGE;
}

int16_t query_voltage(const ScpiCall& call) {
    constexpr double levels[] = {0, -10, -20};
    return answer_number_query(call, levels[call.view.settings.level], LEVEL_MIN_DBM,
                               LEVEL_MAX_DBM);
}

// The ladder drives what it drives: high impedance, what OUTP:LOAD? answers,
// is taken as VOLT:UNIT takes DBM, and another load cannot be set.
int16_t set_load(const ScpiCall& call) {
    if (const int16_t error = one_parameter(call)) {
        return error;
    }
    double ohms = 0;
    ScpiText unit{};
    // Takes INF, or a bare number of at least 9.9e37. Everything else, 50 or a word that is no
    // number, ends in the same conflict.
    const bool high =
        scpi_mnemonic_is(parameter(call), "INFinity") ||
        (scpi_number(parameter(call), ohms, unit) && unit.length == 0 && ohms >= HIGH_IMPEDANCE);
    return high ? 0 : SCPI_SETTINGS_CONFLICT;
}

int16_t query_load(const ScpiCall& call) {
    // Prints as +9.90000000000000E+37. MIN and MAX are not taken here, unlike in the queries that
    // go through answer_number_query.
    answer_number(call, HIGH_IMPEDANCE);
    return no_parameter(call);
}
