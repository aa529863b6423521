#include "settings/frequency_setting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* text;
    FrequencyCheck check;
    int64_t centihertz;  // when it holds
};

// What a person may type, and what the record makes of it.
const TextCase text_cases[] = {
    {"440", FrequencyCheck::holds, 44000},
    {"1234", FrequencyCheck::holds, 123400},
    {"19.99k", FrequencyCheck::holds, 1999000},
    {"12.5", FrequencyCheck::holds, 1250},
    {"10", FrequencyCheck::holds, 1000},
    {"20k", FrequencyCheck::holds, 2000000},
    {"20000", FrequencyCheck::holds, 2000000},
    {".5k", FrequencyCheck::holds, 50000},
    {"440.", FrequencyCheck::holds, 44000},
    {"0440.000", FrequencyCheck::holds, 44000},  // zeros that add no digit
    {"99.99", FrequencyCheck::holds, 9999},
    {"1.5k", FrequencyCheck::holds, 150000},
    // More than four significant digits.
    {"12345", FrequencyCheck::too_many_digits, 0},
    {"440.5", FrequencyCheck::holds, 44050},
    {"440.55", FrequencyCheck::too_many_digits, 0},
    {"12.345", FrequencyCheck::too_many_digits, 0},
    {"1.2345k", FrequencyCheck::too_many_digits, 0},
    {"10.0000000000000000000001", FrequencyCheck::too_many_digits, 0},
    // Outside 10 Hz to 20 kHz: said so before the digits are counted.
    {"9.99", FrequencyCheck::out_of_range, 0},
    {"0", FrequencyCheck::out_of_range, 0},
    {"20001", FrequencyCheck::out_of_range, 0},
    {"20.01k", FrequencyCheck::out_of_range, 0},
    {"20000.0000000000000000001", FrequencyCheck::out_of_range, 0},
    {"123456789012345678901234567890", FrequencyCheck::out_of_range, 0},
    {"0.001234", FrequencyCheck::out_of_range, 0},
    {"0.0000000000000000000000000000000000000000000001k", FrequencyCheck::out_of_range, 0},
    {"0.0000000000001234567890123k", FrequencyCheck::out_of_range, 0},
    // Not a frequency.
    {"", FrequencyCheck::unreadable, 0},
    {".", FrequencyCheck::unreadable, 0},
    {"k", FrequencyCheck::unreadable, 0},
    {"1.2.3", FrequencyCheck::unreadable, 0},
    {"1k5", FrequencyCheck::unreadable, 0},
    {"1kk", FrequencyCheck::unreadable, 0},
    {"440Hz", FrequencyCheck::holds, 44000},
    {"19.99kHz", FrequencyCheck::holds, 1999000},
    {"440 Hz", FrequencyCheck::unreadable, 0},
    {"440H", FrequencyCheck::unreadable, 0},
    {"Hz", FrequencyCheck::unreadable, 0},
    {"1kHzz", FrequencyCheck::unreadable, 0},
    {"-440", FrequencyCheck::unreadable, 0},
    {"1K", FrequencyCheck::unreadable, 0},
};

TEST(FrequencyText, IsReadToTheRecordsHundredthsOrRefusedWithItsReason) {
    for (const TextCase& c : text_cases) {
        int64_t centihertz = -1;
        EXPECT_EQ(parse_frequency_text(c.text, centihertz), c.check) << '"' << c.text << '"';
        EXPECT_EQ(centihertz, c.check == FrequencyCheck::holds ? c.centihertz : -1)
            << '"' << c.text << "\": nothing is given for a refused text";
    }
}

// Each decade at its edges: the table's size goes with the range it lands in.
TEST(FrequencySetting, TakesTheDecadeOfItsFourDigitsAndGivesItsHundredthsBack) {
    struct Case {
        int64_t centihertz;
        FrequencySetting digits;
    };
    const Case cases[] = {
        {1000, {10, RANGE_X10HZ, 0}},    {9999, {99, RANGE_X10HZ, 99}},
        {1250, {12, RANGE_X10HZ, 50}},   {10000, {10, RANGE_X100, 0}},
        {44000, {44, RANGE_X100, 0}},    {99990, {99, RANGE_X100, 99}},
        {100000, {10, RANGE_X1KHZ, 0}},  {123400, {12, RANGE_X1KHZ, 34}},
        {999900, {99, RANGE_X1KHZ, 99}}, {1000000, {10, RANGE_X10K, 0}},
        {1999000, {19, RANGE_X10K, 99}}, {2000000, {20, RANGE_X10K, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(check_frequency(c.centihertz), FrequencyCheck::holds) << c.centihertz;
        const FrequencySetting digits = frequency_from_centihertz(c.centihertz);
        EXPECT_TRUE(same_frequency(digits, c.digits)) << c.centihertz;
        EXPECT_EQ(frequency_centihertz(digits), c.centihertz);
    }
    // The menus' two-digit settings, off-grid ones too, read as they always did.
    EXPECT_EQ(frequency_centihertz({8, RANGE_X1KHZ, 0}), 80000);
    EXPECT_EQ(frequency_centihertz({20, RANGE_X10K, 0}), 2000000);
    EXPECT_EQ(frequency_centihertz({6, RANGE_X10HZ, 0}), 600);
    // A hundredth past a decade's fourth digit cannot be held.
    EXPECT_EQ(check_frequency(10001), FrequencyCheck::too_many_digits);
    EXPECT_EQ(check_frequency(999), FrequencyCheck::out_of_range);
    EXPECT_EQ(check_frequency(2000001), FrequencyCheck::out_of_range);
}

// From a set value, Up and Down go to the next value of the range's step grid.
TEST(FrequencySetting, StepsFromASetValueToTheNextValueOfItsRangesGrid) {
    struct Case {
        FrequencySetting from;
        bool up;
        bool moved;
        int16_t value;  // freq_fine is 0 after a move
    };
    const Case cases[] = {
        {{44, RANGE_X100, 0}, true, true, 45},    {{44, RANGE_X100, 0}, false, true, 40},
        {{45, RANGE_X100, 0}, true, true, 50},    {{45, RANGE_X100, 0}, false, true, 40},
        {{12, RANGE_X1KHZ, 34}, true, true, 15},  {{12, RANGE_X1KHZ, 34}, false, true, 10},
        {{19, RANGE_X10K, 99}, true, true, 20},   {{19, RANGE_X10K, 99}, false, true, 19},
        {{10, RANGE_X10HZ, 50}, false, true, 10}, {{95, RANGE_X100, 50}, false, true, 95},
        {{10, RANGE_X10HZ, 0}, false, false, 10}, {{95, RANGE_X100, 50}, true, false, 95},
        {{95, RANGE_X1KHZ, 0}, true, false, 95},  {{20, RANGE_X10K, 0}, true, false, 20},
        {{99, RANGE_X10HZ, 99}, true, false, 99},
    };
    for (const Case& c : cases) {
        FrequencySetting frequency = c.from;
        EXPECT_EQ(step_to_grid(frequency, c.up), c.moved)
            << frequency_centihertz(c.from) << (c.up ? " up" : " down");
        EXPECT_EQ(frequency.freq_value, c.value) << frequency_centihertz(c.from);
        EXPECT_EQ(frequency.freq_fine, c.moved ? 0 : c.from.freq_fine);
        EXPECT_EQ(frequency.freq_range, c.from.freq_range);
    }
}

}  // namespace

namespace {

struct ShownCase {
    FrequencySetting frequency;
    bool instrument;
    const char* digits;  // every shown digit, a leading 0 too, and the point where it falls
    bool kilo;
};

// Each decade with the menus' two digits and with four, at the ends of the
// setting's range and where the point or the unit moves.
const ShownCase shown_cases[] = {
    {{10, RANGE_X10HZ, 0}, false, "10.0", false},  // the lowest
    {{95, RANGE_X10HZ, 0}, false, "95.0", false},
    {{99, RANGE_X10HZ, 99}, false, "99.99", false},  // fine digits: four without the instrument
    {{8, RANGE_X10HZ, 0}, false, "08.0", false},     // a value below 10 keeps its tens digit 0
    {{95, RANGE_X100, 0}, false, "950", false},      // no point
    {{44, RANGE_X100, 5}, false, "440.5", false},
    {{10, RANGE_X1KHZ, 0}, false, "1.00", true},
    {{95, RANGE_X1KHZ, 0}, false, "9.50", true},
    {{8, RANGE_X1KHZ, 0}, false, "0.80", true},
    {{12, RANGE_X1KHZ, 34}, false, "1.234", true},
    {{20, RANGE_X10K, 0}, false, "20.0", true},  // the highest
    {{12, RANGE_X10K, 34}, false, "12.34", true},
    // The instrument shows four digits whatever the setting holds.
    {{10, RANGE_X10HZ, 0}, true, "10.00", false},
    {{95, RANGE_X100, 0}, true, "950.0", false},
    {{95, RANGE_X1KHZ, 0}, true, "9.500", true},
    {{20, RANGE_X10K, 0}, true, "20.00", true},
    {{12, RANGE_X10K, 34}, true, "12.34", true},
};

std::string digits_with_point(const ShownFrequency& shown) {
    std::string text;
    for (int k = 0; k < shown.digit_count; ++k) {
        if (k == shown.whole_digits) {
            text += '.';
        }
        text += static_cast<char>('0' + shown.digits[k]);
    }
    return text;
}

TEST(ShownFrequency, GivesEachDecadesDigitsPointAndUnitInTwoDigitsOrFour) {
    for (const ShownCase& c : shown_cases) {
        const ShownFrequency shown = shown_frequency(c.frequency, c.instrument);
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(digits_with_point(shown), c.digits);
        EXPECT_EQ(shown.kilo, c.kilo);
    }
}

}  // namespace
