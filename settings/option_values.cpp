// Values as a person types them on a command line: decimals, words in any case,
// times with their units, an IPv4 address.
#include "settings/option_values.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Unit {
    const char* word;
    int64_t scale;
};

constexpr Unit duration_units[] = {{"", 1000000000},   {"s", 1000000000},    {"ms", 1000000},
                                   {"m", 60000000000}, {"min", 60000000000}, {"h", 3600000000000}};

int64_t power_of_ten(int exponent) {
    int64_t power = 1;
    for (int k = 0; k < exponent; ++k) {
        power *= 10;
    }
    return power;
}

template <size_t count>
bool parse_with_units(const char* text, const Unit (&units)[count], int64_t& value) {
    Decimal number;
    if (text == nullptr || !read_decimal(text, number)) {
        return false;
    }
    for (const Unit& unit : units) {
        if (same_word(number.rest, unit.word)) {
            return scaled_whole(number, unit.scale, value);
        }
    }
    return false;
}

}  // namespace

bool read_decimal(const char* text, Decimal& number) {
    int count = 0;
    bool point = false;
    const char* c = text;
    for (; (*c >= '0' && *c <= '9') || (*c == '.' && !point); ++c) {
        if (*c == '.') {
            point = true;
            continue;
        }
        if (++count > 15) {
            return false;
        }
        number.digits = number.digits * 10 + (*c - '0');
        number.decimals += point ? 1 : 0;
    }
    number.rest = c;
    return count > 0 && c[-1] != '.' && text[0] != '.';
}

bool same_word(const char* text, const char* word) {
    for (; *text != '\0' && *word != '\0'; ++text, ++word) {
        const char lower = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text + 32) : *text;
        if (lower != *word) {
            return false;
        }
    }
    return *text == *word;
}

// The number times unit / 10^decimals, if that is whole.
bool scaled_whole(const Decimal& number, int64_t unit, int64_t& whole) {
    const int64_t divisor = power_of_ten(number.decimals);
    if (number.digits > INT64_MAX / unit || (number.digits * unit) % divisor != 0) {
        return false;
    }
    whole = number.digits * unit / divisor;
    return true;
}

bool same_word_at_end(const char* text, const char* word) {
    const size_t length = std::strlen(text);
    const size_t word_length = std::strlen(word);
    return length >= word_length && same_word(text + length - word_length, word);
}

// One to three digits, 0 to 255; no leading zero to be taken for octal.
bool read_address_part(const char*& c, uint32_t& part) {
    part = 0;
    const char* first = c;
    for (; *c >= '0' && *c <= '9' && c - first < 3; ++c) {
        part = part * 10 + static_cast<uint32_t>(*c - '0');
    }
    return c != first && part <= 255 && !(first[0] == '0' && c - first > 1);
}

bool read_address(const char* text, const char* end, uint32_t& address) {
    address = 0;
    const char* c = text;
    for (int part_index = 0; part_index < 4; ++part_index) {
        uint32_t part = 0;
        if ((part_index > 0 && *c++ != '.') || !read_address_part(c, part)) {
            return false;
        }
        address = address << 8 | part;
    }
    return c == end;
}

bool parse_duration_text(const char* text, int64_t& ns) {
    return parse_with_units(text, duration_units, ns);
}

std::string duration_text(int64_t ns) {
    const int64_t ms = (ns + 500000) / 1000000;
    if (ms < 1000) {
        return std::to_string(ms) + " ms";
    }
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string decimals = std::to_string(1000 + ms % 1000).substr(1);
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += "." + decimals;
    }
    return text + " s";
}
