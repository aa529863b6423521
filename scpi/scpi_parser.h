// The remote language's grammar: a line of program message units (";"
// between them), each a header (mnemonics, ":" between, "*" for a common
// command, "?" for a query) and its parameters (numbers with a unit, words,
// quoted strings, "," between). Pure functions over the line as it came;
// nothing is copied and nothing allocated.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int SCPI_MAX_MNEMONICS = 6;
inline constexpr int SCPI_MAX_PARAMETERS = 4;

// The standard error numbers the parser and the commands give.
inline constexpr int16_t SCPI_COMMAND_ERROR = -100;
inline constexpr int16_t SCPI_SYNTAX_ERROR = -102;
inline constexpr int16_t SCPI_DATA_TYPE_ERROR = -104;
inline constexpr int16_t SCPI_PARAMETER_NOT_ALLOWED = -108;
inline constexpr int16_t SCPI_MISSING_PARAMETER = -109;
inline constexpr int16_t SCPI_UNDEFINED_HEADER = -113;
inline constexpr int16_t SCPI_PARAMETER_ERROR = -220;
inline constexpr int16_t SCPI_SETTINGS_CONFLICT = -221;
inline constexpr int16_t SCPI_DATA_OUT_OF_RANGE = -222;
inline constexpr int16_t SCPI_ILLEGAL_PARAMETER_VALUE = -224;
inline constexpr int16_t SCPI_QUEUE_OVERFLOW = -350;

struct ScpiText {
    const char* text;
    size_t length;
};

struct ScpiMnemonic {
    ScpiText name;   // the letters
    int32_t suffix;  // the digits after them, -1 if none
};

struct ScpiUnit {
    bool common;  // "*IDN?": one mnemonic, without the star
    bool rooted;  // began with ":": no path from the unit before
    bool query;
    int mnemonic_count;
    ScpiMnemonic mnemonics[SCPI_MAX_MNEMONICS];
    int parameter_count;
    ScpiText parameters[SCPI_MAX_PARAMETERS];  // trimmed; a string keeps its quotes
};

// Reads the unit at text[at], up to length, and leaves at past its ";" (or at
// length). 0, or the error number of a unit that could not be read; at is
// then past the ";" that ends it all the same, so the next unit is read.
int16_t next_scpi_unit(const char* text, size_t length, size_t& at, ScpiUnit& unit);

// Whether a mnemonic is the short form or the long form of a name written
// with its short form in capitals ("FREQuency": FREQ or FREQUENCY), any case.
bool scpi_mnemonic_is(const ScpiText& typed, const char* name);

// A parameter as a word, any case: "ON" matches "on".
bool scpi_word_is(const ScpiText& parameter, const char* word);

// A decimal number (sign, digits, point, exponent) and the unit after it, if
// any, in letters ("440", "4.4E+02", "1.5 KHZ", "-10DBM"). False if it is not
// a number.
bool scpi_number(const ScpiText& parameter, double& value, ScpiText& unit);
