#include "settings/frequency_setting.h"

namespace {

constexpr int64_t MANTISSA_LOWEST = 1000;  // four digits: 10.00 in x10 Hz
constexpr int64_t MANTISSA_SCALE = 100;    // freq_value's two digits above freq_fine's two

int64_t decade_scale(int16_t freq_range) {
    int64_t scale = 1;
    for (int decade = RANGE_X10HZ; decade < freq_range; ++decade) {
        scale *= 10;
    }
    return scale;
}

// The decade whose four digits hold a frequency: 10 Hz to 99.99 Hz in x10 Hz.
int16_t decade_of(int64_t centihertz) {
    int16_t range = RANGE_X10HZ;
    while (range < RANGE_X10K && centihertz >= MANTISSA_LOWEST * 10 * decade_scale(range)) {
        ++range;
    }
    return range;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A typed number: digits x 10^-places hertz, kilohertz with its "k". Digits
// past what an int64 holds are out of range before the point, and after it
// only say whether there is more than was kept.
struct TypedNumber {
    int64_t digits;
    int places;
    bool kilo;
    bool huge;   // more integer digits than any frequency has
    bool finer;  // a non-zero digit after the point that was not kept
    bool readable;
};

constexpr int DIGITS_KEPT_POWER = 12;
constexpr int64_t DIGITS_KEPT_BELOW = 1000000000000;  // 10^DIGITS_KEPT_POWER

void take_digit(TypedNumber& number, int digit, bool after_point) {
    if (number.digits >= DIGITS_KEPT_BELOW) {
        if (after_point) {
            number.finer = number.finer || digit != 0;
        } else {
            number.huge = true;
        }
        return;
    }
    number.digits = number.digits * 10 + digit;
    number.places += after_point ? 1 : 0;
}

TypedNumber read_number(const char* text) {
    TypedNumber number{0, 0, false, false, false, false};
    bool point = false;
    bool any_digit = false;
    const char* c = text;
    for (; is_digit(*c) || (*c == '.' && !point); ++c) {
        if (*c == '.') {
            point = true;
        } else {
            any_digit = true;
            take_digit(number, *c - '0', point);
        }
    }
    number.kilo = *c == 'k';
    c += number.kilo ? 1 : 0;
    if (c[0] == 'H' && c[1] == 'z') {
        c += 2;
    }
    number.readable = any_digit && *c == '\0';
    return number;
}

int64_t power_of_ten(int exponent) {
    int64_t power = 1;
    for (int k = 0; k < exponent; ++k) {
        power *= 10;
    }
    return power;
}

}  // namespace

int64_t frequency_centihertz(const FrequencySetting& frequency) {
    return (frequency.freq_value * MANTISSA_SCALE + frequency.freq_fine) *
           decade_scale(frequency.freq_range);
}

ShownFrequency shown_frequency(const FrequencySetting& frequency, bool instrument) {
    const bool four = frequency.freq_fine != 0 || instrument;
    const bool kilo = frequency.freq_range >= RANGE_X1KHZ;
    ShownFrequency shown{{},
                         static_cast<int8_t>(four ? 4 : 3),
                         static_cast<int8_t>(kilo ? frequency.freq_range - RANGE_X1KHZ + 1
                                                  : frequency.freq_range - RANGE_X10HZ + 2),
                         kilo};
    int64_t n = four ? frequency.freq_value * MANTISSA_SCALE + frequency.freq_fine
                     : frequency.freq_value * 10;
    for (int k = shown.digit_count - 1; k >= 0; --k, n /= 10) {
        shown.digits[k] = static_cast<int8_t>(n % 10);
    }
    return shown;
}

FrequencyCheck check_frequency(int64_t centihertz) {
    if (centihertz < LOWEST_SET_CENTIHERTZ || centihertz > HIGHEST_SET_CENTIHERTZ) {
        return FrequencyCheck::out_of_range;
    }
    if (centihertz % decade_scale(decade_of(centihertz)) != 0) {
        return FrequencyCheck::too_many_digits;
    }
    return FrequencyCheck::holds;
}

FrequencySetting frequency_from_centihertz(int64_t centihertz) {
    const int16_t range = decade_of(centihertz);
    const int64_t mantissa = centihertz / decade_scale(range);
    return {static_cast<int16_t>(mantissa / MANTISSA_SCALE), range,
            static_cast<int16_t>(mantissa % MANTISSA_SCALE)};
}

bool step_to_grid(FrequencySetting& frequency, bool up) {
    const bool fine = frequency.freq_range == RANGE_X10K;
    const int64_t step = (fine ? 1 : 5) * MANTISSA_SCALE;
    const int64_t highest = (fine ? 20 : 95) * MANTISSA_SCALE;
    const int64_t mantissa = frequency.freq_value * MANTISSA_SCALE + frequency.freq_fine;
    // The grid's values are MANTISSA_LOWEST + k x step, k from 0.
    const int64_t above_lowest = mantissa - MANTISSA_LOWEST;
    int64_t next = 0;
    if (up) {
        next =
            above_lowest < 0 ? MANTISSA_LOWEST : MANTISSA_LOWEST + (above_lowest / step + 1) * step;
    } else {
        next = above_lowest <= 0 ? 0 : MANTISSA_LOWEST + ((above_lowest - 1) / step) * step;
    }
    if (next < MANTISSA_LOWEST || next > highest) {
        return false;
    }
    frequency.freq_value = static_cast<int16_t>(next / MANTISSA_SCALE);
    frequency.freq_fine = 0;
    return true;
}

FrequencyCheck parse_frequency_text(const char* text, int64_t& centihertz) {
    TypedNumber number = read_number(text);
    if (!number.readable) {
        return FrequencyCheck::unreadable;
    }
    if (number.huge) {
        return FrequencyCheck::out_of_range;
    }
    // Hundredths of a hertz: digits x 10^exponent. Under 10^-12 of the digits
    // kept, that is below a hundredth, and no power of ten overflows.
    const int exponent = 2 + (number.kilo ? 3 : 0) - number.places;
    if (-exponent > DIGITS_KEPT_POWER) {
        return FrequencyCheck::out_of_range;
    }
    int64_t value = number.digits * power_of_ten(exponent > 0 ? exponent : 0);
    if (exponent < 0) {
        const int64_t divisor = power_of_ten(-exponent);
        number.finer = number.finer || value % divisor != 0;
        value /= divisor;
    }
    FrequencyCheck check = check_frequency(value);
    if (check == FrequencyCheck::holds && number.finer) {
        // Past the top by less than a hundredth is still past it.
        check = value == HIGHEST_SET_CENTIHERTZ ? FrequencyCheck::out_of_range
                                                : FrequencyCheck::too_many_digits;
    }
    if (check == FrequencyCheck::holds) {
        centihertz = value;
    }
    return check;
}
