/*
 * Cuts a line into units, and a unit into mnemonics and parameters, by moving an index forward
 * over the text; the matching and number functions then interpret the pieces. next_scpi_unit fixes
 * the unit's end and moves the caller's index past it before reading anything, so a unit that is
 * rejected halfway cannot disturb the next. The pieces point into the caller's line, which must
 * outlive the ScpiUnit. The reading steps give 0 or an error number, and the first error ends the
 * unit.
 */
#include "scpi/scpi_parser.h"

#include <cstdlib>

namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Where the unit that starts at `at` ends: its ";" outside quotes, or length.
// A string left open runs to the end.
size_t unit_end(const char* text, size_t length, size_t at) {
    // The quote character that is open, 0 outside a string. The other kind of quote is plain text
    // inside it, so the ";" in "it's; on" between double quotes ends nothing.
    char quote = 0;
    for (; at < length; ++at) {
        const char c = text[at];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;  // a doubled quote closes and opens again
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return at;
        }
    }
    return length;
}

size_t skip_spaces(const char* text, size_t end, size_t at) {
    while (at < end && is_space(text[at])) {
        ++at;
    }
    return at;
}

// Letters, then digits as the suffix.
bool read_mnemonic(const char* text, size_t end, size_t& at, ScpiMnemonic& mnemonic) {
    const size_t first = at;
    while (at < end && is_letter(text[at])) {
        ++at;
    }
    mnemonic = {{text + first, at - first}, -1};
    if (at == first) {
        return false;
    }
    if (at < end && is_digit(text[at])) {
        int32_t suffix = 0;
        for (; at < end && is_digit(text[at]); ++at) {
            // Once past 99999 further digits are read but dropped, so the value stays within six
            // digits and cannot overflow: 12345678 gives 123456.
            suffix = suffix > 99999 ? suffix : suffix * 10 + (text[at] - '0');
        }
        mnemonic.suffix = suffix;
    }
    return true;
}

// The caller has made sure that at is before end, so the first character can be read.
int16_t read_header(const char* text, size_t end, size_t& at, ScpiUnit& unit) {
    if (text[at] == '*') {
        unit.common = true;
        ++at;
    } else if (text[at] == ':') {
        unit.rooted = true;
        ++at;
    }
    // The ++at in the condition steps over the ":" and is never zero there. A ":" with no letters
    // after it therefore comes back to read_mnemonic and is a syntax error. A common command stops
    // after one mnemonic, so "*IDN:X" fails at the last check.
    do {
        if (unit.mnemonic_count == SCPI_MAX_MNEMONICS) {
            return SCPI_UNDEFINED_HEADER;
        }
        if (!read_mnemonic(text, end, at, unit.mnemonics[unit.mnemonic_count++])) {
            return SCPI_SYNTAX_ERROR;
        }
    } while (!unit.common && at < end && text[at] == ':' && ++at);
    if (at < end && text[at] == '?') {
        unit.query = true;
        ++at;
    }
    // A header must be followed by a space or the unit's end: "FREQ 10" passes, "FREQ?10" does
    // not.
    return at == end || is_space(text[at]) ? 0 : SCPI_SYNTAX_ERROR;
}

// A parameter: a string in quotes (a doubled quote stands for one), or
// printable characters other than quotes up to the next ",".
int16_t read_parameter(const char* text, size_t end, size_t& at, ScpiText& parameter) {
    const size_t first = at;
    if (text[at] == '"' || text[at] == '\'') {
        const char quote = text[at++];
        for (;; ++at) {
            if (at >= end) {
                return SCPI_SYNTAX_ERROR;
            }
            // The string ends at a quote not followed by its twin. In "a""b" the second quote has
            // a twin, so the index moves over both and the string ends after b. The span still
            // holds the pair, since nothing is rewritten.
            if (text[at] == quote && !(at + 1 < end && text[at + 1] == quote)) {
                break;
            }
            at += text[at] == quote ? 1 : 0;
        }
        ++at;
    } else {
        // Spaces inside the parameter stay and those at its end go: "1.5 KHZ  ," gives "1.5 KHZ".
        size_t last = at;  // past the last character that is no space
        for (; at < end && text[at] != ','; ++at) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c == '"' || c == '\'' || c >= 0x7F || (c < ' ' && c != '\t')) {
                return SCPI_SYNTAX_ERROR;
            }
            last = is_space(text[at]) ? last : at + 1;
        }
        at = last;
    }
    parameter = {text + first, at - first};
    return parameter.length == 0 ? SCPI_SYNTAX_ERROR : 0;
}

int16_t read_parameters(const char* text, size_t end, size_t at, ScpiUnit& unit) {
    at = skip_spaces(text, end, at);
    bool more = at < end;
    while (more) {
        // Checked before the slot is used, so a fifth parameter is refused and not written past
        // the array.
        if (unit.parameter_count == SCPI_MAX_PARAMETERS) {
            return SCPI_PARAMETER_NOT_ALLOWED;
        }
        at = skip_spaces(text, end, at);
        const int16_t error =
            read_parameter(text, end, at, unit.parameters[unit.parameter_count++]);
        if (error != 0) {
            return error;
        }
        at = skip_spaces(text, end, at);
        more = at < end;
        // Steps over the comma. Anything else here, such as a letter straight after a closing
        // quote, is a syntax error.
        if (more && text[at++] != ',') {
            return SCPI_SYNTAX_ERROR;
        }
    }
    return 0;
}

}  // namespace

int16_t next_scpi_unit(const char* text, size_t length, size_t& at, ScpiUnit& unit) {
    // Clears the flags and counts first, since the readers below count up from what they find
    // there.
    unit = ScpiUnit{};
    const size_t end = unit_end(text, length, at);
    size_t position = skip_spaces(text, end, at);
    at = end < length ? end + 1 : end;
    if (position == end) {
        return 0;  // an empty unit, such as a line's last ";", does nothing
    }
    const int16_t error = read_header(text, end, position, unit);
    return error != 0 ? error : read_parameters(text, end, position, unit);
}

// The capitals must lead the name, as the short form is compared as its first letters. "FREQuency"
// gives lengths 4 and 9, so FREQ and FREQUENCY fit while FREQU, with five letters, is refused.
bool scpi_mnemonic_is(const ScpiText& typed, const char* name) {
    size_t short_length = 0;
    size_t long_length = 0;
    while (name[long_length] != '\0') {
        short_length += upper(name[long_length]) == name[long_length] ? 1u : 0u;
        ++long_length;
    }
    if (typed.length != short_length && typed.length != long_length) {
        return false;
    }
    for (size_t k = 0; k < typed.length; ++k) {
        if (upper(typed.text[k]) != upper(name[k])) {
            return false;
        }
    }
    return true;
}

bool scpi_word_is(const ScpiText& parameter, const char* word) {
    size_t k = 0;
    for (; k < parameter.length && word[k] != '\0'; ++k) {
        if (upper(parameter.text[k]) != upper(word[k])) {
            return false;
        }
    }
    // Both must end together, or "ON" would match "ONE".
    return k == parameter.length && word[k] == '\0';
}

// The number is copied into digits because strtod needs a terminated string and the parameter has
// none. Only the forms checked here reach it, so words that strtod would also read as numbers are
// refused. value and unit are set only when the result is true.
bool scpi_number(const ScpiText& parameter, double& value, ScpiText& unit) {
    const char* c = parameter.text;
    const char* end = c + parameter.length;
    char digits[64];
    size_t count = 0;
    bool overflowed = false;
    const auto take = [&](char ch) {
        if (count + 1 < sizeof digits) {
            digits[count++] = ch;
        } else {
            overflowed = true;
        }
    };
    if (c < end && (*c == '+' || *c == '-')) {
        take(*c++);
    }
    // Whether a digit was seen at all, skipped zeros included: "0" is a number, "." and "+" are
    // not.
    bool any = false;
    for (; c < end && *c == '0'; ++c, any = true) {
        // leading zeros change nothing, and would crowd out the digits that count
    }
    for (; c < end && is_digit(*c); ++c, any = true) {
        take(*c);
    }
    if (c < end && *c == '.') {
        take(*c++);
        for (; c < end && is_digit(*c); ++c, any = true) {
            take(*c);
        }
    }
    if (!any) {
        return false;
    }
    // The E belongs to the number only if digits follow, with or without a sign. Otherwise it is
    // left as the start of the unit.
    if (c < end && upper(*c) == 'E' && c + 1 < end &&
        (is_digit(c[1]) || ((c[1] == '+' || c[1] == '-') && c + 2 < end && is_digit(c[2])))) {
        take(*c++);
        take(*c++);
        for (; c < end && is_digit(*c); ++c) {
            take(*c);
        }
    }
    digits[count] = '\0';
    if (overflowed) {
        return false;  // a number cut short would be another number
    }
    while (c < end && is_space(*c)) {
        ++c;
    }
    for (const char* letter = c; letter < end; ++letter) {
        if (!is_letter(*letter)) {
            return false;
        }
    }
    // A zero such as "0" or "0E5" arrives without its leading digit; strtod then converts nothing
    // and gives 0, which is its value.
    value = std::strtod(digits, nullptr);
    unit = {c, static_cast<size_t>(end - c)};
    return true;
}
