// A frequency as the settings record holds it: freq_value's two significant
// digits, then freq_fine's two, in freq_range's decade. Every such frequency is
// a whole number of hundredths of a hertz, so none is ever rounded, and the
// menus' two-digit settings are those whose freq_fine is 0.
#pragma once

#include <cstdint>

// The frequency's decades: the codes of its range keys.
inline constexpr int16_t RANGE_X10HZ = 4;
inline constexpr int16_t RANGE_X100 = 5;
inline constexpr int16_t RANGE_X1KHZ = 6;
inline constexpr int16_t RANGE_X10K = 7;

struct FrequencySetting {
    int16_t freq_value;  // 6 to 99, as the menus keep it
    int16_t freq_range;  // RANGE_X10HZ to RANGE_X10K: the decade, and so the table's size
    int16_t freq_fine;   // 0 to 99: the third and fourth significant digits
};

inline constexpr int64_t CENTIHERTZ_PER_HERTZ = 100;
inline constexpr int64_t LOWEST_SET_CENTIHERTZ = 10 * CENTIHERTZ_PER_HERTZ;
inline constexpr int64_t HIGHEST_SET_CENTIHERTZ = 20000 * CENTIHERTZ_PER_HERTZ;

inline bool same_frequency(const FrequencySetting& a, const FrequencySetting& b) {
    return a.freq_value == b.freq_value && a.freq_range == b.freq_range &&
           a.freq_fine == b.freq_fine;
}

// Its hundredths of a hertz: (freq_value x 100 + freq_fine) x 10^(freq_range - 4).
int64_t frequency_centihertz(const FrequencySetting& frequency);

// A setting's frequency as it is shown, on the screen and in words: its
// significant digits, most significant first, how many of them stand before
// the point, and its unit. The menus' two digits are shown as three, the value
// and a 0 (95.0 Hz, 950 Hz, 9.50 kHz, 20.0 kHz); four are freq_value's and
// freq_fine's (12.34 Hz, 123.4 Hz, 1.234 kHz, 12.34 kHz). The decade alone
// puts the point and the unit, so both forms place them alike.
inline constexpr int SHOWN_DIGITS_MAX = 4;
struct ShownFrequency {
    int8_t digits[SHOWN_DIGITS_MAX];
    int8_t digit_count;   // 3, the menus' two and a 0, or 4
    int8_t whole_digits;  // those before the point; digit_count: no point
    bool kilo;
};

// Four digits where the frequency has them (freq_fine not 0) or the
// instrument, which may be set to them, shows its resolution always; the
// menus' two otherwise. Any freq_value of 0 to 99 is laid out; a first digit
// of 0 is kept, for the form to show or leave out.
ShownFrequency shown_frequency(const FrequencySetting& frequency, bool instrument);

enum class FrequencyCheck {
    holds,
    out_of_range,     // below 10 Hz or above 20 kHz
    too_many_digits,  // more than four significant digits
    unreadable,       // text that is not a frequency (parse_frequency_text only)
};

// Whether the record can hold this frequency: 10 Hz to 20 kHz, at most four
// significant digits.
FrequencyCheck check_frequency(int64_t centihertz);

// A frequency check_frequency holds, in its decade: 440 Hz is 44 and 0 in x100.
FrequencySetting frequency_from_centihertz(int64_t centihertz);

// Up or Down from a set frequency: the next value of its range's step grid
// above or below it (10, 15, ... 95, or 10 to 20 in x10k), as two digits with
// freq_fine 0. False, nothing changed, if the grid has none that way.
bool step_to_grid(FrequencySetting& frequency, bool up);

// A frequency as a person types it: digits with at most one ".", then an
// optional "k" for kilohertz, and "Hz" if wanted ("440", "12.5", "19.99k",
// ".5k", "1500Hz", "1.5kHz"). Gives holds and the hundredths, or why not; the
// range is judged before the digits.
FrequencyCheck parse_frequency_text(const char* text, int64_t& centihertz);
